#pragma once
// The texts of a write in place whose file went (removed, or replaced by another program) before
// a crash's write could be judged. Another name of that file (a hard link) may hold it torn, and
// the texts may be the only whole copies: they are kept where the person can find them, with a
// note that says what they are, and never thrown away.
#include <filesystem>
#include <string>

#include "base/result.h"

namespace vellora::platform {

// The folder of the data folder that holds them, one folder per write.
inline constexpr const char* kKeptTextsFolderName = "kept-texts";

// Links the texts `old_text` and `new_text` of the open folder `records` into a folder of
// `data_dir`/kept-texts named by the save's time and the file's name, as old/`name` and
// new/`name`, beside a README.txt that names the file (`folder`/`name`). Done again after a crash
// half-way, it takes the same folder. Answers that folder.
Result<std::filesystem::path> keep_texts_of_lost_write(const std::filesystem::path& data_dir, int records,
                                                        const std::string& old_text, const std::string& new_text,
                                                        const std::string& folder, const std::string& name);

}  // namespace vellora::platform
