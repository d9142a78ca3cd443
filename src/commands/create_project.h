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

// Makes the project folder and fills it from the template; answers its main file. It may run on
// any thread: it touches neither the open project nor the records.
Result<std::optional<std::string>> fill_new_project(const AppHandle& app, const CreateProjectOptions& options);
// fill_new_project, then the new project is opened and recorded.
Result<Project> create_project(const AppHandle& app, ProjectScope& scope, DbState& db,
                               const CreateProjectOptions& options);

}  // namespace vellora
