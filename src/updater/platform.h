#pragma once

#include <filesystem>
#include <string>

// What the helper needs from the operating system; one file per platform implements it.
namespace updater {

// Moves a file (or folder) to `to`, replacing a file already there. Across drives, where a
// rename cannot work, the file is copied and the source deleted. On failure returns false with
// the system's description in `error`.
bool move_path(const std::filesystem::path &from, const std::filesystem::path &to, std::string &error);

// Starts `program` as a process of its own, with no arguments and without a shell, in the
// current working directory, and does not wait for it. On failure returns false with the
// system's description in `error`.
bool start_program(const std::filesystem::path &program, std::string &error);

} // namespace updater
