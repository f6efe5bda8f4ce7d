#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

// The update helper's work, apart from its entry point so that the steps read in one place.
namespace updater {

// Waits of the helper, in milliseconds: the time the main program has to close before the first
// move, and the time after the second move for everything the old program held to be released.
// The test build of the helper makes them short.
#ifndef SNIPPORA_UPDATER_CLOSE_WAIT_MS
#define SNIPPORA_UPDATER_CLOSE_WAIT_MS 5000
#endif
#ifndef SNIPPORA_UPDATER_RELEASE_WAIT_MS
#define SNIPPORA_UPDATER_RELEASE_WAIT_MS 2000
#endif

// The backup of the installed program: the installed path followed by ".bak".
std::filesystem::path backup_path(const std::filesystem::path &installed);

// The helper: arguments are the installed path and the new executable's path. Returns the exit
// status: 0 after the replacement (whether or not the program could be started again), 1 when a
// move failed, 2 for a wrong command line.
int run(const std::vector<std::filesystem::path> &arguments, std::ostream &out, std::ostream &err);

} // namespace updater
