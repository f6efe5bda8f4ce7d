#include "updater/updater.h"

#include "updater/platform.h"

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

namespace updater {

namespace {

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
    std::error_code status_error;
    std::string error;
    if (fs::exists(fs::symlink_status(installed, status_error))) {
        if (!move_path(installed, backup, error)) {
            err << "Could not move " << text(installed) << " to " << text(backup) << ": " << error << std::endl;
            return 1;
        }
        backed_up = true;
    } else {
        const fs::path folder = installed.parent_path();
        if (!folder.empty() && !fs::is_directory(folder)) {
            std::error_code create_error;
            fs::create_directories(folder, create_error);
            if (create_error) {
                err << "Could not create the folder " << text(folder) << ": " << create_error.message() << std::endl;
                return 1;
            }
        }
    }

    if (!move_path(new_program, installed, error)) {
        err << "Could not move " << text(new_program) << " to " << text(installed) << ": " << error << std::endl;
        if (backed_up) {
            std::string restore_error;
            if (move_path(backup, installed, restore_error))
                err << "The previous program was put back at " << text(installed) << "." << std::endl;
            else
                err << "The previous program could not be put back; it is at " << text(backup) << ": " << restore_error
                    << std::endl;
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
