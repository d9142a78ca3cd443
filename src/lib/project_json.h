#pragma once
// The project family's records as JSON, keys in their fixed order.
#include <vector>

#include "base/json.h"
#include "commands/project.h"
#include "lib/dispatch.h"

namespace vellora {

OrderedJson project_to_json(const Project& project);
OrderedJson projects_to_json(const std::vector<Project>& projects);
OrderedJson file_content_to_json(const FileContent& content);
OrderedJson directory_listing_to_json(const DirectoryListing& listing);

// Answers an opening or a creation: the `Project`, or the error message unchanged.
void respond_project(CommandRequest& request, const Result<Project>& outcome);

}  // namespace vellora
