#include "updater/platform.h"

#include <spawn.h>
#include <sys/types.h>

#include <system_error>

extern char **environ;

namespace fs = std::filesystem;

namespace updater {

namespace {

bool copy_then_delete(const fs::path &from, const fs::path &to, std::error_code &error)
{
    const fs::file_status status = fs::symlink_status(from, error);
    if (error)
        return false;
    if (fs::is_directory(status)) {
        fs::remove_all(to, error);
        if (error)
            return false;
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    } else if (fs::is_symlink(status)) {
        fs::remove(to, error);
        if (error)
            return false;
        fs::copy_symlink(from, to, error);
    } else {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    }
    if (error)
        return false;
    fs::remove_all(from, error);
    return !error;
}

} // namespace

bool move_path(const fs::path &from, const fs::path &to, std::string &error)
{
    std::error_code code;
    fs::rename(from, to, code);
    if (code == std::errc::cross_device_link)
        copy_then_delete(from, to, code);
    if (!code)
        return true;
    error = code.message();
    return false;
}

bool start_program(const fs::path &program, std::string &error)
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
