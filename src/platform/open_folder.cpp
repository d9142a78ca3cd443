/*
 * Converts the path to a file URI and asks GIO's default handler to show it. A failed conversion
 * or a failed launch becomes an error carrying GIO's message, and the GError is freed.
 */
#include "platform/open_folder.h"

#include <gio/gio.h>

namespace vellora::platform {

Status open_folder(const std::filesystem::path& folder) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
  gboolean launched = FALSE;
  if (uri) {
    launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    g_free(uri);
  }
  if (launched) return ok_status();
  std::string message = error && error->message ? error->message : "no application can show the folder";
  if (error) g_error_free(error);
  return err(std::move(message));
}

}  // namespace vellora::platform
