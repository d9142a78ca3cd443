#pragma once
// Opens a URL with the user's default handler (the browser for web addresses). No command text
// is built: the URL goes to GIO as it is.
#include <string>

#include "base/result.h"

namespace vellora::platform {

Status open_url(const std::string& url);

}  // namespace vellora::platform
