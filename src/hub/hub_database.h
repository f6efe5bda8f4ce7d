#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// The hub database: an SQLite file shared by the maker's programs, with the tables
// `program_info` and `themes`. Every function opens its own connection and closes it before it
// returns; a connection waits up to 5 seconds for another connection's lock. Failures come back
// as false with the engine's (or the system's) message in *error; nothing here throws.
namespace hub {

using Json = nlohmann::ordered_json;

// The twelve fields of a program record, in the table's column order.
const QStringList &program_fields();

// Creates `db_dir` with any missing parents when nothing of that name exists yet.
bool ensure_db_directory_exists(const QString &db_dir, QString *error);
// CREATE TABLE IF NOT EXISTS for `program_info` and `themes`; creates the file when missing.
bool create_tables(const QString &db_path, QString *error);

// The first row of `program_info` whose program_name is exactly `program_name`, as an object
// keyed by the result's column names in column order; *record is left empty without a row.
bool fetch_program_info(const QString &db_path, const QString &program_name, std::optional<Json> *record,
                        QString *error);

// INSERT OR REPLACE of one program record; `record` must hold exactly the twelve fields, each a
// text, number, true/false or null (true/false are stored as 1/0).
bool write_program_info(const QString &db_path, const Json &record, QString *error);

// Stores a decoded themes answer under `program_id` (an element's own program_id is ignored),
// all elements in one transaction: any bad element or engine error leaves the table as it was.
// An empty array, empty object or empty text stores nothing and succeeds.
bool store_themes(const QString &db_path, int program_id, const Json &answer, QString *error);

// Names of the active themes of `program_id`, in ascending byte-wise order. A database that does
// not exist yet has no themes.
bool fetch_theme_names(const QString &db_path, int program_id, QStringList *names, QString *error);

enum class ThemeLookup { Found, NotFound, Failed };
// The style sheet of the first active theme named exactly `name` (any program). A NULL sheet
// reads as an empty one.
ThemeLookup find_active_theme_css(const QString &db_path, const QString &name, QString *css, QString *error);

} // namespace hub
