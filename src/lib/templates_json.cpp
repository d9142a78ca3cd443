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

Result<Language> language_from_text(const std::string& text) {
  for (Language l : kLanguageOrder)
    if (language_code(l) == text) return l;
  return err("unknown variant `" + text + "`, expected one of `ar`, `fr`, `en`");
}

Result<std::optional<std::string>> optional_string(const Json& value) {
  if (value.is_null()) return std::optional<std::string>{};
  auto text = decode::string(value);
  if (!text) return std::move(text).take_error();
  return std::optional<std::string>(std::move(text).value());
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

Result<Language> decode_language(const Json& value) {
  if (value.is_string()) return language_from_text(value.get<std::string>());
  if (value.is_object()) {
    if (value.size() != 1) return decode::invalid_value(value, "map with a single key");
    auto language = language_from_text(value.begin().key());
    if (!language) return language;
    if (!value.begin().value().is_null()) return decode::invalid_type(value.begin().value(), "unit");
    return language;
  }
  return decode::invalid_type(value, "string or map");
}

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
    auto r = optional_string(v);
    if (!r) return std::move(r).take_error();
    o.template_id = *r;
    return ok_status();
  };
  auto read_language = [&](const Json& v) -> Status {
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
    const Field fields[] = {{"language", read_language},
                            {"name", read_name},
                            {"otherLanguages", read_others},
                            {"path", read_path},
                            {"template", read_template}};
    for (const auto& field : fields) {
      auto it = value.find(field.key);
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
    if (n < 2)
      return err("invalid length " + std::to_string(n) + ", expected struct CreateProjectOptions with 5 elements");
    if (n > 5) return err("invalid length " + std::to_string(n) + ", expected fewer elements in array");
    const std::function<Status(const Json&)> readers[] = {read_name, read_path, read_template, read_language,
                                                          read_others};
    for (size_t i = 0; i < n; ++i) {
      auto status = readers[i](value[i]);
      if (!status) return std::move(status).take_error();
    }
    return o;
  }
  return decode::invalid_type(value, "struct CreateProjectOptions");
}

Result<UserTemplateMeta> user_template_meta_from_text(std::string_view text) {
  // The JSON reader would pass over a byte-order mark; it is not white space, so it is refused.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return err("expected value at line 1 column 1");
  auto parsed = parse_json_strict(text);
  if (!parsed) return std::move(parsed).take_error();
  const Json& value = *parsed;

  UserTemplateMeta meta;
  auto text_field = [](std::optional<std::string>& field) {
    return [&field](const Json& v) -> Status {
      auto r = optional_string(v);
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
  const Field fields[] = {{"name", text_field(meta.name)},
                          {"description", text_field(meta.description)},
                          {"category", text_field(meta.category)},
                          {"languages", language_field(meta.languages)},
                          {"requiredLanguages", language_field(meta.requiredLanguages)},
                          {"mainFile", text_field(meta.mainFile)}};
  if (value.is_object()) {
    for (const auto& field : fields) {
      auto it = value.find(field.key);
      if (it == value.end()) continue;
      auto status = field.read(*it);
      if (!status) return std::move(status).take_error();
    }
    return meta;
  }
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
