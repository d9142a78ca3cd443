/*
 * Converts Settings to and from JSON. for_each_field walks the fields in one fixed order, and its
 * caller's visitor decides where each value comes from: by key for an object, or by position for
 * an array. Writing uses the same order, so a written object lines up with the array form.
 */
#include "commands/settings_json.h"

#include "base/decode.h"

namespace vellora {
namespace {

// The fields in their written order, each with its reader.
template <class Visit>
Status for_each_field(Settings& s, Visit visit) {
  // Once one field fails, st stops every later visit, so the first error is the one returned.
  Status st = ok_status();
  auto text = [&](const char* key, std::string& field) {
    if (st) st = visit(key, [&](const Json& v) -> Status {
      auto r = decode::string(v);
      if (!r) return std::move(r).take_error();
      field = *r;
      return ok_status();
    });
  };
  auto number = [&](const char* key, std::uint32_t& field) {
    if (st) st = visit(key, [&](const Json& v) -> Status {
      auto r = decode::u32(v);
      if (!r) return std::move(r).take_error();
      field = *r;
      return ok_status();
    });
  };
  auto flag = [&](const char* key, bool& field) {
    if (st) st = visit(key, [&](const Json& v) -> Status {
      auto r = decode::boolean(v);
      if (!r) return std::move(r).take_error();
      field = *r;
      return ok_status();
    });
  };
  text("defaultEngine", s.defaultEngine);
  number("fontSize", s.fontSize);
  text("theme", s.theme);
  flag("autoCompile", s.autoCompile);
  flag("autoSave", s.autoSave);
  flag("showLineNumbers", s.showLineNumbers);
  flag("wordWrap", s.wordWrap);
  number("tabSize", s.tabSize);
  // Checked after reading, so an absent key and an out-of-range value are handled alike. For
  // example, a stored 0 or 17 becomes 4.
  if (s.tabSize < kMinTabSize || s.tabSize > kMaxTabSize) s.tabSize = Settings{}.tabSize;
  return st;
}

}  // namespace

Result<Settings> settings_from_json(const Json& value) {
  Settings s;
  if (value.is_object()) {
    // A missing key leaves that field at its default, and keys outside the eight are never looked
    // at.
    auto st = for_each_field(s, [&](const char* key, auto read) -> Status {
      auto it = value.find(key);
      return it == value.end() ? ok_status() : read(*it);
    });
    if (!st) return std::move(st).take_error();
    return s;
  }
  if (value.is_array()) {
    // At most one element per field. A shorter array fills the leading fields: ["pdflatex", 12]
    // sets defaultEngine and fontSize and leaves the rest at their defaults.
    if (value.size() > 8) return err("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
    size_t index = 0;
    auto st = for_each_field(s, [&](const char*, auto read) -> Status {
      return index < value.size() ? read(value[index++]) : ok_status();
    });
    if (!st) return std::move(st).take_error();
    return s;
  }
  // Any other JSON type, such as a string or number, is rejected.
  return decode::invalid_type(value, "struct Settings");
}

Result<Settings> settings_from_text(std::string_view text) {
  auto parsed = parse_json_strict(text);
  // JSON syntax errors are passed through unchanged.
  if (!parsed) return std::move(parsed).take_error();
  return settings_from_json(*parsed);
}

OrderedJson settings_to_json(const Settings& s) {
  OrderedJson j;
  j["defaultEngine"] = s.defaultEngine;
  j["fontSize"] = s.fontSize;
  j["theme"] = s.theme;
  j["autoCompile"] = s.autoCompile;
  j["autoSave"] = s.autoSave;
  j["showLineNumbers"] = s.showLineNumbers;
  j["wordWrap"] = s.wordWrap;
  j["tabSize"] = s.tabSize;
  return j;
}

}  // namespace vellora
