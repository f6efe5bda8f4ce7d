#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace update {

// The update offer for a changed program record from the hub (production builds). Asks the
// user, downloads the record's archive into `update_dir`, installs it and ends the program with
// status 0; returns only when the program goes on with start-up (declined, no download address
// or executable path, or the download or installation did not go through).
void offer_update(const nlohmann::ordered_json &new_record, const QString &update_dir);

} // namespace update
