#pragma once

#include <filesystem>
#include <string>

namespace updater {

// Starts `program` as a process of its own, with no arguments and without a shell, in the
// current working directory, and does not wait for it. On failure returns false with the
// system's description in `error`.
bool start_program(const std::filesystem::path &program, std::string &error);

} // namespace updater
