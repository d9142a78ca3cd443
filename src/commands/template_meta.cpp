// The templates family's own JSON readers: languages and a user template's template.json.
#include "commands/template_meta.h"

#include <functional>

#include "base/decode.h"

namespace vellora {
namespace {

Result<Language> language_from_text(const std::string& text) {
  for (Language l : kLanguageOrder)
    if (language_code(l) == text) return l;
  return err("unknown variant `" + text + "`, expected one of `ar`, `fr`, `en`");
}

}  // namespace

// Accepts two shapes: a bare string such as "en", or an object with exactly one key whose value is
// null, such as {"en": null}. The key is checked before the value, so {"xx": 1} reports the
// unknown language rather than the non-null value.
Result<Language> decode_language(const Json& value) {
  if (value.is_string()) return language_from_text(value.get<std::string>());
  if (value.is_object()) {
    // Both an empty object and an object with two keys fail here, before any key is read.
    if (value.size() != 1) return decode::invalid_value(value, "map with a single key");
    auto language = language_from_text(value.begin().key());
    if (!language) return language;
    if (!value.begin().value().is_null()) return decode::invalid_type(value.begin().value(), "unit");
    return language;
  }
  return decode::invalid_type(value, "string or map");
}

// All or nothing: the first element that fails ends the decode with that element's error, so no
// partial list is returned. An empty array gives an empty list, and repeated languages are kept as
// they are.
Result<std::vector<Language>> decode_languages(const Json& value) {
  if (!value.is_array()) return decode::invalid_type(value, "a sequence");
  std::vector<Language> out;
  for (const auto& element : value) {
    auto language = decode_language(element);
    if (!language) return std::move(language).take_error();
    out.push_back(*language);
  }
  return out;
}

Result<UserTemplateMeta> user_template_meta_from_text(std::string_view text) {
  // The JSON reader would pass over a byte-order mark; it is not white space, so it is refused.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return err("expected value at line 1 column 1");
  auto parsed = parse_json_strict(text);
  if (!parsed) return std::move(parsed).take_error();
  const Json& value = *parsed;

  UserTemplateMeta meta;
  // text_field(f) returns a reader that holds f by reference, so each reader writes straight into
  // meta. The readers live in the fields array below, which never outlives meta.
  auto text_field = [](std::optional<std::string>& field) {
    return [&field](const Json& v) -> Status {
      auto r = decode::optional_string(v);
      if (!r) return std::move(r).take_error();
      field = *r;
      return ok_status();
    };
  };
  auto language_field = [](std::vector<Language>& field) {
    return [&field](const Json& v) -> Status {
      auto r = decode_languages(v);
      if (!r) return std::move(r).take_error();
      field = *r;
      return ok_status();
    };
  };
  struct Field {
    const char* key;
    std::function<Status(const Json&)> read;
  };
  // This order serves both forms: it is the order keys are read in the object form and the element
  // order in the array form. Reordering it changes which array element fills which member.
  const Field fields[] = {{"name", text_field(meta.name)},
                          {"description", text_field(meta.description)},
                          {"category", text_field(meta.category)},
                          {"languages", language_field(meta.languages)},
                          {"requiredLanguages", language_field(meta.requiredLanguages)},
                          {"mainFile", text_field(meta.mainFile)}};
  // Object form: an absent key leaves its member at the default, and keys not listed in fields are
  // never looked at. Keys are read in fields order, so when two fields are bad, the error comes
  // from the one listed first.
  if (value.is_object()) {
    for (const auto& field : fields) {
      auto it = value.find(field.key);
      if (it == value.end()) continue;
      auto status = field.read(*it);
      if (!status) return std::move(status).take_error();
    }
    return meta;
  }
  // Array form: exactly six elements in fields order, e.g. ["T", "d", "c", ["fr"], [],
  // "main.tex"].
  if (value.is_array()) {
    if (value.size() != std::size(fields))
      return err("invalid length " + std::to_string(value.size()) + ", expected struct UserTemplateMeta with 6 elements");
    for (size_t i = 0; i < std::size(fields); ++i) {
      auto status = fields[i].read(value[i]);
      if (!status) return std::move(status).take_error();
    }
    return meta;
  }
  return decode::invalid_type(value, "struct UserTemplateMeta");
}

}  // namespace vellora
