#include "hub_database.h"

#include <QFile>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace hub {

namespace {

constexpr int kBusyTimeoutMs = 5000;

SQLite::Database open_hub(const QString &db_path, int flags)
{
    return SQLite::Database(QFile::encodeName(db_path).toStdString(), flags, kBusyTimeoutMs);
}

QString column_text(const SQLite::Column &column)
{
    const char *text = column.getText("");
    return QString::fromUtf8(text, column.getBytes());
}

} // namespace

QStringList fetch_theme_names(const QString &db_path, int program_id)
{
    QStringList names;
    try {
        SQLite::Database db = open_hub(db_path, SQLite::OPEN_READONLY);
        SQLite::Statement query(db, "SELECT Name FROM themes WHERE IsActive = 1 AND program_id = ? ORDER BY Name ASC");
        query.bind(1, program_id);
        while (query.executeStep())
            names.append(column_text(query.getColumn(0)));
    } catch (const std::exception &) {
        return {};
    }
    return names;
}

ThemeLookup find_active_theme_css(const QString &db_path, const QString &name, QString *css,
                                  QString *error)
{
    try {
        SQLite::Database db = open_hub(db_path, SQLite::OPEN_READONLY);
        SQLite::Statement query(db, "SELECT CSSContent FROM themes WHERE Name = ? AND IsActive = 1");
        const std::string utf8 = name.toStdString();
        query.bindNoCopy(1, utf8);
        if (!query.executeStep())
            return ThemeLookup::NotFound;
        *css = column_text(query.getColumn(0));
        return ThemeLookup::Found;
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return ThemeLookup::Failed;
    }
}

} // namespace hub
