#include "hub/startup_sync.h"

#include "common/dialogs.h"
#include "common/log.h"
#include "common/sqlite_connection.h"
#include "hub/value_format.h"

namespace hub {

namespace {

// The record in the fixed field order, whatever the order of the answer.
Json in_field_order(const Json &record)
{
    Json ordered = Json::object();
    for (const QString &field : program_fields()) {
        const std::string key = field.toStdString();
        ordered[key] = record.at(key);
    }
    return ordered;
}

} // namespace

void check_and_initialize_db(const SyncSettings &settings)
{
    QString error;
    if (!ensure_db_directory_exists(settings.db_dir, &error))
        sqlite::report_error(error);
    else if (!create_tables(settings.db_path, &error))
        sqlite::report_error(error);
    // The themes go on regardless: a failure to store them is reported by the theme sync.
    fetch_and_store_themes(settings.endpoint, settings.db_path, settings.program_id);
}

bool is_empty_data(const Json &data)
{
    switch (data.type()) {
    case Json::value_t::null:
        return true;
    case Json::value_t::boolean:
        return !data.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return data.get<double>() == 0.0;
    case Json::value_t::string:
        return data.get_ref<const std::string &>().empty();
    default:
        return data.empty();
    }
}

bool is_program_record(const Json &data)
{
    if (!data.is_object() || data.size() != static_cast<std::size_t>(program_fields().size()))
        return false;
    for (const QString &field : program_fields()) {
        const auto it = data.find(field.toStdString());
        if (it == data.end() || it->is_array() || it->is_object())
            return false;
    }
    // The stored record is looked up by this name.
    return data.at("program_name").is_string();
}

bool check_info_mismatch(const Json &stored, const Json &new_record)
{
    for (const auto &item : new_record.items()) {
        const auto it = stored.find(item.key());
        const QString before = it == stored.end() ? string_form(nullptr) : string_form(*it);
        if (before != string_form(item.value()))
            return true;
    }
    return false;
}

QString comparison_text(const Json &stored, const Json &new_record)
{
    const QString not_available = QStringLiteral("Not Available");
    QString text = QStringLiteral("Found existing program information:\n\n");
    for (const auto &item : new_record.items()) {
        const auto it = stored.find(item.key());
        text += QString::fromStdString(item.key()) + QStringLiteral(":\n");
        text += QStringLiteral("Existing: ") + (it == stored.end() ? not_available : string_form(*it))
            + QLatin1Char('\n');
        text += QStringLiteral("      New: ") + string_form(item.value()) + QStringLiteral("\n\n");
    }
    return text;
}

bool prompt_user_with_info(const SyncSettings &settings, const Json &stored, const Json &new_record)
{
    if (settings.debug_mode) {
        const QMessageBox::StandardButton answer = Dialogs::question(
            nullptr, QStringLiteral("Update Information"),
            comparison_text(stored, new_record) + QStringLiteral("Do you want to update this information?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        return answer == QMessageBox::Yes;
    }
    if (settings.production_mode && settings.offer_update)
        settings.offer_update(new_record, settings.update_dir);
    // Whatever the offer did, when it returns the stored record stays as it was.
    return false;
}

bool update_program_info(const SyncSettings &settings, const Json &record)
{
    const Json new_record = in_field_order(record);
    std::optional<Json> stored;
    QString error;
    if (!fetch_program_info(settings.db_path, QString::fromStdString(new_record.at("program_name").get<std::string>()),
                            &stored, &error)) {
        sqlite::report_error(error);
        return false;
    }
    if (stored) {
        if (!check_info_mismatch(*stored, new_record)) {
            logging::out(QStringLiteral("No updates are necessary; existing information matches the new information."));
            return false;
        }
        if (!prompt_user_with_info(settings, *stored, new_record)) {
            logging::out(QStringLiteral("Update cancelled by user."));
            return false;
        }
    }
    if (!write_program_info(settings.db_path, new_record, &error)) {
        sqlite::report_error(error);
        return false;
    }
    logging::out(QStringLiteral("Program information updated successfully."));
    return true;
}

void update_local_database_with_api_data(const SyncSettings &settings, const Json &data)
{
    if (!is_program_record(data)) {
        logging::out(QStringLiteral("The hub service's answer is not a valid program record; "
                                    "nothing was compared or stored."));
        return;
    }
    std::optional<Json> stored;
    QString error;
    if (!fetch_program_info(settings.db_path, QString::fromStdString(data.at("program_name").get<std::string>()),
                            &stored, &error)) {
        sqlite::report_error(error);
        return;
    }
    if (stored && !check_info_mismatch(*stored, data)) {
        logging::out(QStringLiteral("Local data is up to date with the API."));
        return;
    }
    // Each success line only when the record step really stored the record.
    const bool written = update_program_info(settings, data);
    if (written) {
        logging::out(stored ? QStringLiteral("Local database updated with API data.")
                            : QStringLiteral("New program information added to the local database."));
    }
    fetch_and_store_themes(settings.endpoint, settings.db_path, settings.program_id);
}

void run_startup_sync(const SyncSettings &settings)
{
    check_and_initialize_db(settings);

    const ApiAnswer answer = fetch_data_from_api(settings.endpoint, settings.program_name);
    if (answer.data && !is_empty_data(*answer.data)) {
        if (settings.debug_mode)
            Dialogs::information(nullptr, QStringLiteral("API Info"), printed_form(*answer.data));
        update_local_database_with_api_data(settings, *answer.data);
    } else if (answer.error) {
        if (settings.debug_mode)
            Dialogs::information(nullptr, QStringLiteral("API Error"), *answer.error);
    } else if (settings.debug_mode) {
        Dialogs::information(nullptr, QStringLiteral("API Info"),
                             QStringLiteral("Using local data due to API fetch failure."));
    }
}

} // namespace hub
