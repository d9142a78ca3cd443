/*
 * Passes the URL unchanged to GIO's default handler and turns a failure into an error carrying
 * GIO's message, freeing the GError.
 */
#include "platform/open_url.h"

#include <gio/gio.h>

namespace vellora::platform {

Status open_url(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return err(message);
  }
  return ok_status();
}

}  // namespace vellora::platform
