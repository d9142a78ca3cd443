/*
 * Reads the export command's two arguments from JSON. An ExportKind arrives either as an object
 * tagged by "kind" or as an array whose first element is the tag; both forms go through
 * decode_tag, and only the pdf variant carries a path. The destination is any JSON string,
 * returned unchanged. Failures use the decode helpers' texts or fixed messages that name the
 * expected shape.
 */
#include "lib/export_json.h"

#include "base/decode.h"

namespace vellora {
namespace {

enum class Tag { Zip, Pdf };

// Only the exact lowercase names match, so "ZIP" fails as an unknown variant.
Result<Tag> decode_tag(const Json& value) {
  if (!value.is_string()) return decode::invalid_type(value, "variant identifier");
  const auto& name = value.get_ref<const std::string&>();
  if (name == "zip") return Tag::Zip;
  if (name == "pdf") return Tag::Pdf;
  return err("unknown variant `" + name + "`, expected `zip` or `pdf`");
}

// Keys other than those read here are ignored; a zip object does not need a path, and any path it
// has is dropped.
Result<ExportKind> export_kind_from_object(const Json& value) {
  auto tag_value = value.find("kind");
  if (tag_value == value.end()) return err("missing field `kind`");
  auto tag = decode_tag(*tag_value);
  if (!tag) return std::move(tag).take_error();
  if (*tag == Tag::Zip) return ExportKind{ExportKind::Variant::Zip, {}};
  auto path = decode::field<std::string>(value, "path", decode::string);
  if (!path) return std::move(path).take_error();
  return ExportKind{ExportKind::Variant::Pdf, std::move(path).value()};
}

// fields counts the elements after the tag. Example: ["pdf", "/a.pdf"] gives 1 and a Pdf with that
// path, while ["zip", "x"] gives 1 and fails as an invalid length.
Result<ExportKind> export_kind_from_array(const Json& value) {
  if (value.empty()) return err("missing field `kind`");
  auto tag = decode_tag(value[0]);
  if (!tag) return std::move(tag).take_error();
  const size_t fields = value.size() - 1;
  if (*tag == Tag::Zip) {
    if (fields != 0) return decode::invalid_length(fields, "0 elements in sequence");
    return ExportKind{ExportKind::Variant::Zip, {}};
  }
  if (fields == 0) return decode::invalid_length(0, "struct variant ExportKind::Pdf with 1 element");
  // The path is decoded before the length is checked, so ["pdf", 5, "x"] reports the wrong type of
  // 5, not the extra element.
  auto path = decode::string(value[1]);
  if (!path) return std::move(path).take_error();
  if (fields != 1) return decode::invalid_length(fields, "1 element in sequence");
  return ExportKind{ExportKind::Variant::Pdf, std::move(path).value()};
}

}  // namespace

Result<ExportKind> export_kind_from_json(const Json& value) {
  if (value.is_object()) return export_kind_from_object(value);
  if (value.is_array()) return export_kind_from_array(value);
  // A bare string such as "zip", a number or null fails here; only objects and arrays are read.
  return decode::invalid_type(value, "internally tagged enum ExportKind");
}

Result<std::string> export_dest_from_json(const Json& value) {
  // Any string passes: whether it is a path or a file: URL is left to export_project.
  if (!value.is_string()) return decode::invalid_type(value, "a string representing an file URL or a path");
  return value.get<std::string>();
}

}  // namespace vellora
