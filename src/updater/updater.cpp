#include "updater.h"

#include "start_program.h"

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace updater {

namespace {

bool is_cross_device(const std::error_code &error)
{
    if (error == std::errc::cross_device_link)
        return true;
#ifdef _WIN32
    if (error.category() == std::system_category() && error.value() == ERROR_NOT_SAME_DEVICE)
        return true;
#endif
    return false;
}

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

std::string text(const fs::path &path)
{
    return "\"" + path.u8string() + "\"";
}

void wait_ms(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

fs::path backup_path(const fs::path &installed)
{
    fs::path backup = installed;
    backup += ".bak";
    return backup;
}

bool move_path(const fs::path &from, const fs::path &to, std::error_code &error)
{
    error.clear();
    fs::rename(from, to, error);
    if (!error)
        return true;
    if (!is_cross_device(error))
        return false;
    return copy_then_delete(from, to, error);
}

int run(const std::vector<fs::path> &arguments, std::ostream &out, std::ostream &err)
{
    if (arguments.size() < 2) {
        err << "usage: updater <installed-program> <new-program>" << std::endl;
        return 2;
    }
    const fs::path installed = arguments[0];
    const fs::path new_program = arguments[1];

    wait_ms(SNIPPORA_UPDATER_CLOSE_WAIT_MS);

    const fs::path backup = backup_path(installed);
    bool backed_up = false;
    std::error_code error;
    if (fs::exists(fs::symlink_status(installed, error))) {
        if (!move_path(installed, backup, error)) {
            err << "Could not move " << text(installed) << " to " << text(backup) << ": "
                << error.message() << std::endl;
            return 1;
        }
        backed_up = true;
    } else {
        const fs::path folder = installed.parent_path();
        if (!folder.empty() && !fs::is_directory(folder)) {
            fs::create_directories(folder, error);
            if (error) {
                err << "Could not create the folder " << text(folder) << ": " << error.message()
                    << std::endl;
                return 1;
            }
        }
    }

    if (!move_path(new_program, installed, error)) {
        err << "Could not move " << text(new_program) << " to " << text(installed) << ": "
            << error.message() << std::endl;
        if (backed_up) {
            std::error_code restore_error;
            if (move_path(backup, installed, restore_error))
                err << "The previous program was put back at " << text(installed) << "."
                    << std::endl;
            else
                err << "The previous program could not be put back; it is at " << text(backup)
                    << ": " << restore_error.message() << std::endl;
        }
        return 1;
    }

    wait_ms(SNIPPORA_UPDATER_RELEASE_WAIT_MS);

    std::string why;
    if (start_program(installed, why))
        out << "Application restarted successfully." << std::endl;
    else
        out << "Failed to restart the application: " << why << std::endl;
    out << "Update completed successfully." << std::endl;
    return 0;
}

} // namespace updater
