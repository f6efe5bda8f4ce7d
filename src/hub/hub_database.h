#pragma once

#include <QString>
#include <QStringList>

// The hub database: an SQLite file shared by the maker's programs, with the tables
// `program_info` and `themes`. Every function opens its own connection and closes it before it
// returns; a connection waits up to 5 seconds for another connection's lock.
namespace hub {

// Names of the active themes of `program_id`, in ascending byte-wise order. Empty when the
// database cannot be read.
QStringList fetch_theme_names(const QString &db_path, int program_id);

enum class ThemeLookup { Found, NotFound, Failed };
// The style sheet of the first active theme named exactly `name` (any program). A NULL sheet
// reads as an empty one.
ThemeLookup find_active_theme_css(const QString &db_path, const QString &name, QString *css,
                                  QString *error);

} // namespace hub
