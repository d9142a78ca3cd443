#include "platform/trash.h"

#include <gio/gio.h>

namespace vellora::platform {

Status move_to_trash(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  const gboolean trashed = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (trashed) return ok_status();
  std::string message = error && error->message ? error->message : "the item could not be moved to the trash";
  if (error) g_error_free(error);
  return err(std::move(message));
}

}  // namespace vellora::platform
