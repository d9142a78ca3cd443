#include "platform/trash.h"

#include <gio/gio.h>

#include <cerrno>

#include "base/os_error.h"

namespace vellora::platform {

namespace {

// The system's error number behind a GIO refusal, where there is one; 0 otherwise.
int os_code_of(const GError* error) {
  if (!error || error->domain != G_IO_ERROR) return 0;
  switch (error->code) {
    case G_IO_ERROR_NOT_FOUND: return ENOENT;
    case G_IO_ERROR_PERMISSION_DENIED: return EACCES;
    case G_IO_ERROR_NO_SPACE: return ENOSPC;
    case G_IO_ERROR_READ_ONLY: return EROFS;
    case G_IO_ERROR_IS_DIRECTORY: return EISDIR;
    case G_IO_ERROR_NOT_DIRECTORY: return ENOTDIR;
    case G_IO_ERROR_NOT_EMPTY: return ENOTEMPTY;
    case G_IO_ERROR_FILENAME_TOO_LONG: return ENAMETOOLONG;
    case G_IO_ERROR_TOO_MANY_LINKS: return ELOOP;
    case G_IO_ERROR_BUSY: return EBUSY;
    default: return 0;
  }
}

}  // namespace

Status move_to_trash(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  const gboolean trashed = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (trashed) return ok_status();
  // GIO's own text names the file by its full path; the number behind it says what happened.
  const int code = os_code_of(error);
  const bool unsupported = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED);
  if (error) g_error_free(error);
  if (code != 0) return os_error(code);
  if (unsupported) return err("its disk has no trash to move it to");
  return err("it could not be moved to the trash");
}

}  // namespace vellora::platform
