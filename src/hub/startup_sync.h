#pragma once

#include "hub/hub_client.h"
#include "hub/hub_database.h"

#include <QString>

#include <functional>

// The hub stage of every start: set up the hub database, store this program's themes, fetch this
// program's record from the hub service and reconcile it with the stored one. Runs on the
// user-interface thread before the main window exists; its boxes have no parent. Nothing in it
// ends start-up: every failure is reported and the stage goes on or ends normally.
namespace hub {

struct SyncSettings {
    bool debug_mode = false;
    bool production_mode = false;
    int program_id = 0;
    QString program_name;
    QString db_dir;
    QString db_path;
    QString update_dir;
    HubEndpoint endpoint;
    // The production branch's update offer; returns only when start-up goes on.
    std::function<void(const Json &new_record, const QString &update_dir)> offer_update;
};

// The whole stage, in order.
void run_startup_sync(const SyncSettings &settings);

// Folder and tables; a failure writes one "Database error: " line.
void check_and_initialize_db(const SyncSettings &settings);

// Null, false, 0, 0.0, "", [] and {}: what counts as an empty record answer.
bool is_empty_data(const Json &data);

// An object with exactly the twelve program fields, each a text, number, true/false or null.
bool is_program_record(const Json &data);

// The reconciliation of a non-empty record answer with the stored record.
void update_local_database_with_api_data(const SyncSettings &settings, const Json &data);

// The record step. `record` must be a program record; true when it was written.
bool update_program_info(const SyncSettings &settings, const Json &record);

// True at the first key of `new_record` whose string form differs from the stored value's
// (a key the stored record lacks counts as null).
bool check_info_mismatch(const Json &stored, const Json &new_record);

// All fields of `new_record` in its order, stored against new, for the debug question.
QString comparison_text(const Json &stored, const Json &new_record);

// Debug mode: the "Update Information" question (Yes confirms); otherwise production mode: the
// update offer, then not confirmed; otherwise not confirmed.
bool prompt_user_with_info(const SyncSettings &settings, const Json &stored, const Json &new_record);

} // namespace hub
