#include "hub/hub_database.h"

#include "common/sqlite_connection.h"

#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace hub {

namespace {

using sqlite::column_text;

const int kReadOnly = SQLite::OPEN_READONLY;
const int kReadWrite = SQLite::OPEN_READWRITE;

Json column_json(const SQLite::Column &column)
{
    // TEXT, and a BLOB that another program may have left, read as text.
    if (column.isInteger())
        return column.getInt64();
    if (column.isFloat())
        return column.getDouble();
    if (column.isNull())
        return nullptr;
    return column_text(column).toStdString();
}

// Binds a JSON value by its type so that the column's affinity decides what is stored:
// integers and reals as numbers, true/false as 1/0, null as NULL, text as text.
template <typename Where>
void bind_json(SQLite::Statement &statement, Where where, const Json &value, const std::string &what)
{
    switch (value.type()) {
    case Json::value_t::null:
        statement.bind(where);
        break;
    case Json::value_t::boolean:
        statement.bind(where, value.get<bool>() ? 1 : 0);
        break;
    case Json::value_t::number_integer:
        statement.bind(where, static_cast<int64_t>(value.get<std::int64_t>()));
        break;
    case Json::value_t::number_unsigned: {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw std::runtime_error("the value of '" + what + "' is an integer too large to store");
        statement.bind(where, static_cast<int64_t>(n));
        break;
    }
    case Json::value_t::number_float:
        statement.bind(where, value.get<double>());
        break;
    case Json::value_t::string:
        statement.bind(where, value.get_ref<const std::string &>());
        break;
    default:
        throw std::runtime_error("the value of '" + what + "' is " + value.type_name() + " and cannot be stored");
    }
}

} // namespace

const QStringList &program_fields()
{
    static const QStringList fields{"program_id",        "program_name", "version_number", "install_date",
                                    "last_update_date",  "exe_location", "file_locations", "program_product_page_url",
                                    "download_location", "tutorial_url", "about_url",      "github_url"};
    return fields;
}

bool ensure_db_directory_exists(const QString &db_dir, QString *error)
{
    const std::filesystem::path dir(QFile::encodeName(db_dir).toStdString());
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(dir, ec)))
        return true;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        if (error)
            *error = QString::fromLocal8Bit(ec.message().c_str()) + QStringLiteral(": ") + db_dir;
        return false;
    }
    return true;
}

bool create_tables(const QString &db_path, QString *error)
{
    const auto work = [](SQLite::Database &db) {
        db.exec("CREATE TABLE IF NOT EXISTS program_info ("
                "program_id TEXT PRIMARY KEY, "
                "program_name TEXT, "
                "version_number TEXT, "
                "install_date TEXT, "
                "last_update_date TEXT, "
                "exe_location TEXT, "
                "file_locations TEXT, "
                "program_product_page_url TEXT, "
                "download_location TEXT, "
                "tutorial_url TEXT, "
                "about_url TEXT, "
                "github_url TEXT)");
        db.exec("CREATE TABLE IF NOT EXISTS themes ("
                "ThemeID TEXT PRIMARY KEY, "
                "program_id TEXT, "
                "Name TEXT, "
                "CSSContent TEXT, "
                "IsActive INTEGER)");
    };
    return sqlite::run(db_path, kReadWrite | SQLite::OPEN_CREATE, work, error);
}

bool fetch_program_info(const QString &db_path, const QString &program_name, std::optional<Json> *record,
                        QString *error)
{
    record->reset();
    const auto work = [&](SQLite::Database &db) {
        SQLite::Statement query(db, "SELECT * FROM program_info WHERE program_name = ?");
        query.bind(1, program_name.toStdString());
        if (!query.executeStep())
            return;
        Json row = Json::object();
        for (int i = 0; i < query.getColumnCount(); ++i)
            row[query.getColumnName(i)] = column_json(query.getColumn(i));
        *record = std::move(row);
    };
    return sqlite::run(db_path, kReadOnly, work, error);
}

bool write_program_info(const QString &db_path, const Json &record, QString *error)
{
    if (!record.is_object() || record.size() != static_cast<std::size_t>(program_fields().size())) {
        if (error)
            *error = QStringLiteral("a program record needs exactly the twelve program fields");
        return false;
    }
    const auto work = [&](SQLite::Database &db) {
        SQLite::Statement insert(db,
                                 "INSERT OR REPLACE INTO program_info (program_id, program_name, version_number, "
                                 "install_date, last_update_date, exe_location, file_locations, "
                                 "program_product_page_url, download_location, tutorial_url, about_url, github_url) "
                                 "VALUES (:program_id, :program_name, :version_number, :install_date, "
                                 ":last_update_date, :exe_location, :file_locations, :program_product_page_url, "
                                 ":download_location, :tutorial_url, :about_url, :github_url)");
        for (const QString &field : program_fields()) {
            const std::string key = field.toStdString();
            const auto it = record.find(key);
            if (it == record.end())
                throw std::runtime_error("the program record lacks the field '" + key + "'");
            bind_json(insert, (":" + key).c_str(), *it, key);
        }
        insert.exec();
    };
    return sqlite::run(db_path, kReadWrite, work, error);
}

bool store_themes(const QString &db_path, int program_id, const Json &answer, QString *error)
{
    // Only an array holds themes. An empty object or text holds nothing and stores nothing;
    // anything else cannot be stored.
    if (!answer.is_array()) {
        if (answer.is_object() && answer.empty())
            return true;
        if (answer.is_string() && answer.get_ref<const std::string &>().empty())
            return true;
        if (error)
            *error = QStringLiteral("the themes answer is %1, not an array of themes")
                         .arg(QString::fromUtf8(answer.type_name()));
        return false;
    }
    if (answer.empty())
        return true;

    static const char *const keys[] = {"ThemeID", "Name", "CSSContent", "IsActive"};
    const auto work = [&](SQLite::Database &db) {
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(db,
                                 "INSERT OR REPLACE INTO themes "
                                 "(ThemeID, program_id, Name, CSSContent, IsActive) "
                                 "VALUES (?, ?, ?, ?, ?)");
        std::size_t index = 0;
        for (const Json &element : answer) {
            ++index;
            const std::string where = "theme " + std::to_string(index) + ": ";
            if (!element.is_object())
                throw std::runtime_error(where + "the element is " + element.type_name() + ", not an object");
            for (const char *key : keys) {
                if (!element.contains(key))
                    throw std::runtime_error(where + "the key '" + key + "' is missing");
            }
            try {
                bind_json(insert, 1, element.at("ThemeID"), "ThemeID");
                insert.bind(2, program_id);
                bind_json(insert, 3, element.at("Name"), "Name");
                bind_json(insert, 4, element.at("CSSContent"), "CSSContent");
                bind_json(insert, 5, element.at("IsActive"), "IsActive");
            } catch (const std::runtime_error &e) {
                throw std::runtime_error(where + e.what());
            }
            insert.exec();
            insert.reset();
            insert.clearBindings();
        }
        // On any failure the transaction's destructor rolls back every insert of this answer.
        transaction.commit();
    };
    return sqlite::run(db_path, kReadWrite, work, error);
}

bool fetch_theme_names(const QString &db_path, int program_id, QStringList *names, QString *error)
{
    names->clear();
    if (!QFileInfo::exists(db_path))
        return true; // not made yet: the start-up set-up has reported why
    QStringList found;
    const auto work = [&](SQLite::Database &db) {
        SQLite::Statement query(db, "SELECT Name FROM themes WHERE IsActive = 1 AND program_id = ? ORDER BY Name ASC");
        query.bind(1, program_id);
        while (query.executeStep())
            found.append(column_text(query.getColumn(0)));
    };
    if (!sqlite::run(db_path, kReadOnly, work, error))
        return false;
    *names = std::move(found);
    return true;
}

ThemeLookup find_active_theme_css(const QString &db_path, const QString &name, QString *css, QString *error)
{
    bool found = false;
    const auto work = [&](SQLite::Database &db) {
        SQLite::Statement query(db, "SELECT CSSContent FROM themes WHERE Name = ? AND IsActive = 1");
        const std::string utf8 = name.toStdString();
        query.bindNoCopy(1, utf8);
        found = query.executeStep();
        if (found)
            *css = column_text(query.getColumn(0));
    };
    if (!sqlite::run(db_path, kReadOnly, work, error))
        return ThemeLookup::Failed;
    return found ? ThemeLookup::Found : ThemeLookup::NotFound;
}

} // namespace hub
