#include "start_program.h"

#include <spawn.h>
#include <sys/types.h>

#include <system_error>

extern char **environ;

namespace updater {

bool start_program(const std::filesystem::path &program, std::string &error)
{
    std::string path = program.string();
    char *argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: the path is taken as it is, never searched, never handed
    // to a shell. The child is not waited for; it outlives the helper.
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        error = std::generic_category().message(rc);
        return false;
    }
    return true;
}

} // namespace updater
