// Themes answers of the hub service, through the themes write into a scratch hub database:
// never a crash, and an answer that fails leaves the table exactly as it was.
#include "fuzz/fuzz_check.h"
#include "hub/hub_database.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <string>

namespace {

std::string table_digest(const QString &db_path)
{
    SQLite::Database db(db_path.toStdString());
    SQLite::Statement query(db,
                            "SELECT quote(ThemeID), quote(program_id), quote(Name), quote(CSSContent), "
                            "quote(IsActive) FROM themes ORDER BY ThemeID");
    std::string digest;
    while (query.executeStep())
        for (int i = 0; i < 5; ++i)
            digest += query.getColumn(i).getString() + '\x1f';
    return digest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    static const QString db_path = dir.filePath("MasterDB.db");
    static const bool ready = [] {
        QString error;
        return hub::create_tables(db_path, &error)
            && hub::store_themes(
                   db_path, 5, hub::Json::parse(R"([{"ThemeID": 1, "Name": "Seed", "CSSContent": "", "IsActive": 1}])"),
                   &error);
    }();
    FUZZ_CHECK(ready);

    const auto answer = hub::Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (answer.is_discarded())
        return 0;
    const std::string before = table_digest(db_path);
    QString error;
    if (!hub::store_themes(db_path, 5, answer, &error)) {
        FUZZ_CHECK(!error.isEmpty());
        FUZZ_CHECK(table_digest(db_path) == before);
    }
    return 0;
}
