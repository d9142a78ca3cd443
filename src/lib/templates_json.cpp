/*
 * Writes catalogue templates as JSON objects with a fixed key order, and reads
 * CreateProjectOptions from either an object or an array. Each variant is written with its
 * language as a code and its required languages as a list of codes. The options reader builds one
 * lambda per field, and each lambda decodes into the shared `o`. The object branch finds those
 * fields by key and the array branch applies them by position; both stop at the first decode
 * error.
 */
#include "lib/templates_json.h"

#include <algorithm>
#include <functional>

#include "base/decode.h"

namespace vellora {
namespace {

OrderedJson languages_to_json(const std::vector<Language>& languages) {
  OrderedJson out = OrderedJson::array();
  for (Language l : languages) out.push_back(std::string(language_code(l)));
  return out;
}

}  // namespace

OrderedJson template_to_json(const Template& t) {
  OrderedJson variants = OrderedJson::array();
  for (const auto& v : t.variants) {
    OrderedJson variant = OrderedJson::object();
    variant["language"] = v.language ? OrderedJson(std::string(language_code(*v.language))) : OrderedJson();
    variant["requiredLanguages"] = languages_to_json(v.requiredLanguages);
    variants.push_back(std::move(variant));
  }
  OrderedJson out = OrderedJson::object();
  out["id"] = t.id;
  out["name"] = t.name;
  out["description"] = t.description;
  out["category"] = t.category;
  out["builtin"] = t.builtin;
  out["variants"] = std::move(variants);
  out["configurableLanguages"] = t.configurableLanguages;
  out["files"] = t.files;
  out["path"] = t.path ? OrderedJson(*t.path) : OrderedJson();
  return out;
}

OrderedJson templates_to_json(const std::vector<Template>& templates) {
  OrderedJson out = OrderedJson::array();
  for (const auto& t : templates) out.push_back(template_to_json(t));
  return out;
}

Result<CreateProjectOptions> create_project_options_from_json(const Json& value) {
  CreateProjectOptions o;
  // The readers of the five fields, in the order of the array form.
  auto read_name = [&](const Json& v) -> Status {
    auto r = decode::string(v);
    if (!r) return std::move(r).take_error();
    o.name = *r;
    return ok_status();
  };
  auto read_path = [&](const Json& v) -> Status {
    auto r = decode::string(v);
    if (!r) return std::move(r).take_error();
    o.path = *r;
    return ok_status();
  };
  auto read_template = [&](const Json& v) -> Status {
    auto r = decode::optional_string(v);
    if (!r) return std::move(r).take_error();
    o.template_id = *r;
    return ok_status();
  };
  auto read_language = [&](const Json& v) -> Status {
    // A null language is accepted and leaves o.language as it was constructed; any other value
    // must decode as a language or the whole read fails.
    if (v.is_null()) return ok_status();
    auto r = decode_language(v);
    if (!r) return std::move(r).take_error();
    o.language = *r;
    return ok_status();
  };
  auto read_others = [&](const Json& v) -> Status {
    auto r = decode_languages(v);
    if (!r) return std::move(r).take_error();
    o.otherLanguages = *r;
    return ok_status();
  };

  if (value.is_object()) {
    // Keys are examined in ascending order of their names; the first bad value stops the reading.
    struct Field {
      const char* key;
      std::function<Status(const Json&)> read;
    };
    // The table is alphabetical, so of several bad values the one under the alphabetically first
    // key is reported: a bad "language" together with a bad "name" reports the language.
    const Field fields[] = {{"language", read_language},
                            {"name", read_name},
                            {"otherLanguages", read_others},
                            {"path", read_path},
                            {"template", read_template}};
    for (const auto& field : fields) {
      auto it = value.find(field.key);
      // An absent key is skipped here. The presence of name and path is only checked after every
      // present value has decoded, so a bad value is reported ahead of a missing field.
      if (it == value.end()) continue;
      auto status = field.read(*it);
      if (!status) return std::move(status).take_error();
    }
    if (!value.contains("name")) return err("missing field `name`");
    if (!value.contains("path")) return err("missing field `path`");
    return o;
  }
  if (value.is_array()) {
    const size_t n = value.size();
    // Name and path have no defaults, so at least two values are needed: ["a"] fails with "invalid
    // length 1, ...".
    if (n < 2)
      return err("invalid length " + std::to_string(n) + ", expected struct CreateProjectOptions with 5 elements");
    // A sixth value has no reader to go to, so six or more values are refused outright.
    if (n > 5) return err("invalid length " + std::to_string(n) + ", expected fewer elements in array");
    const std::function<Status(const Json&)> readers[] = {read_name, read_path, read_template, read_language,
                                                          read_others};
    // Only the first n readers run: ["p","/x"] sets the name and path and leaves the template,
    // language and other languages as constructed.
    for (size_t i = 0; i < n; ++i) {
      auto status = readers[i](value[i]);
      if (!status) return std::move(status).take_error();
    }
    return o;
  }
  // Neither an object nor an array (a string or a number, say), so the value is reported as the
  // wrong type.
  return decode::invalid_type(value, "struct CreateProjectOptions");
}

}  // namespace vellora
