#pragma once

#include <QSslConfiguration>
#include <QString>

#include <nlohmann/json.hpp>

namespace update {

class UpdatePlatform;

// What the offer uses besides the record; tests replace both.
struct UpdateOptions {
    // Trust for the download's certificate check; the system's CA certificates by default.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // Starting the helper and ending the program; nullptr is the system's.
    UpdatePlatform *platform = nullptr;
};

// The update offer for a changed program record from the hub (production builds). Asks the
// user, downloads the record's archive into `update_dir`, installs it and ends the program with
// status 0; returns only when the program goes on with start-up (declined, no download address
// or executable path, or the download or installation did not go through).
void offer_update(const nlohmann::ordered_json &new_record, const QString &update_dir,
                  const UpdateOptions &options = UpdateOptions());

// Downloads `download_url` into `update_dir` with a progress dialog, then installs the archive
// for `exe_location`. Runs an event loop until the download has been cancelled or has failed
// (after its box), or the installation has failed (after its box); a successful installation
// ends the program. Returns that loop's exit code: 0 installed (only seen with a test platform),
// 1 failed, 2 cancelled.
int download_and_extract_zip(const QString &download_url, const QString &exe_location, const QString &update_dir,
                             const UpdateOptions &options = UpdateOptions());

} // namespace update
