#pragma once
// Creating a project folder from a built-in or user template and opening it.
#include <optional>
#include <string>
#include <vector>

#include "commands/project.h"
#include "commands/templates.h"

namespace vellora {

struct CreateProjectOptions {
  std::string name;  // stored exactly as given
  std::string path;  // the new project folder
  std::optional<std::string> template_id;  // absent: "article"
  std::optional<Language> language;
  std::vector<Language> otherLanguages;
};

Result<Project> create_project(const AppHandle& app, ProjectScope& scope, DbState& db,
                               const CreateProjectOptions& options);

}  // namespace vellora
