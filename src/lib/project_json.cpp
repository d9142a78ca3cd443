/*
 * Turns the project commands' records into ordered JSON, with keys in the order they are set here,
 * and answers project results. Optional text becomes null when absent. Lists map each element
 * through the single-record writer, so an empty input gives an empty array.
 */
#include "lib/project_json.h"

#include "lib/route.h"

namespace vellora {
namespace {

// An absent value becomes the default JSON value, null, not an empty string, so the page can tell
// missing text from empty text.
OrderedJson optional_text(const std::optional<std::string>& text) { return text ? OrderedJson(*text) : OrderedJson(); }

}  // namespace

OrderedJson project_to_json(const Project& project) {
  // Starting from object() keeps the output an object even if a field writes nothing.
  OrderedJson out = OrderedJson::object();
  out["id"] = project.id;
  out["name"] = project.name;
  out["path"] = project.path;
  out["mainFile"] = optional_text(project.mainFile);
  out["createdAt"] = project.createdAt;
  out["updatedAt"] = project.updatedAt;
  out["lastOpenedAt"] = optional_text(project.lastOpenedAt);
  return out;
}

OrderedJson projects_to_json(const std::vector<Project>& projects) {
  OrderedJson out = OrderedJson::array();
  for (const auto& project : projects) out.push_back(project_to_json(project));
  return out;
}

OrderedJson file_content_to_json(const FileContent& content) {
  OrderedJson out = OrderedJson::object();
  out["content"] = content.content;
  out["path"] = content.path;
  return out;
}

OrderedJson directory_listing_to_json(const DirectoryListing& listing) {
  OrderedJson files = OrderedJson::array();
  for (const auto& entry : listing.files) {
    OrderedJson item = OrderedJson::object();
    item["name"] = entry.name;
    item["path"] = entry.path;
    item["isDir"] = entry.isDir;
    item["isFile"] = entry.isFile;
    item["extension"] = optional_text(entry.extension);
    files.push_back(std::move(item));
  }
  // The files array goes first and then path, so an empty directory gives {"files": [], "path":
  // ...}.
  OrderedJson out = OrderedJson::object();
  out["files"] = std::move(files);
  out["path"] = listing.path;
  return out;
}

void respond_project(CommandRequest& request, const Result<Project>& outcome) {
  // The error text is passed through as it is, with no command-name prefix.
  if (!outcome) return reply_error(request, outcome.error());
  reply_json(request, project_to_json(*outcome));
}

}  // namespace vellora
