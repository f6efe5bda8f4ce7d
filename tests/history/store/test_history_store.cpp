#include "history/store/history_store.h"
#include "support/store_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

using history::HistoryStore;
using history::Key;
using Rows = std::vector<std::pair<Key, QByteArray>>;
using Keys = std::vector<Key>;
using Moves = std::vector<std::pair<Key, Key>>;
using Selection = std::vector<HistoryStore::Selected>;
using KnownRows = std::optional<HistoryStore::Candidates>;
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(Keys)
Q_DECLARE_METATYPE(Moves)
Q_DECLARE_METATYPE(Selection)
Q_DECLARE_METATYPE(KnownRows)

class TestHistoryStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void creates_folder_file_and_table();
    void round_trips_exact_texts_in_order();
    void reads_foreign_values_without_failing();
    void reads_texts_by_rowid_data();
    void reads_texts_by_rowid();
    void plan_deletion_data();
    void plan_deletion();
    void plan_key_moves_data();
    void plan_key_moves();
    void deletes_entries_data();
    void deletes_entries();
    void cancelled_deletion_deletes_nothing();
    void deleted_text_leaves_no_trace_in_the_file();
    void copied_times_stand_and_fall_with_their_rows();
    void reused_rowid_gets_the_new_rows_time_data();
    void reused_rowid_gets_the_new_rows_time();
    void store_without_times_reads_and_writes();
    void failed_deletion_deletes_nothing();
    void lock_held_elsewhere_fails_after_waiting();
    void file_named_like_the_folder();
    void file_that_is_no_database();

private:
    Rows stored_rows() const;
    std::vector<std::optional<qint64>> times_of(const Keys &rowids) const;
    void save(const QStringList &texts);
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HistoryStore> m_store; // folder and table made
};

namespace {

HistoryStore::Selected stored_entry(Key rowid, const QByteArray &seen = QByteArray())
{
    return {rowid, seen.isNull() ? 0u : history::fingerprint(seen), {}};
}

} // namespace

void TestHistoryStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<HistoryStore>(m_dir->filePath("database"));
    sqlite::Error error;
    QVERIFY(m_store->ensure_directory(&error));
    QVERIFY2(m_store->create_table(&error), qPrintable(error.message));
}

void TestHistoryStore::cleanup()
{
    m_store.reset();
    m_dir.reset();
}

Rows TestHistoryStore::stored_rows() const
{
    SQLite::Database db(m_store->path().toStdString());
    SQLite::Statement query(db, "SELECT rowid, text FROM clipboard");
    Rows rows;
    while (query.executeStep())
        rows.emplace_back(query.getColumn(0).getInt64(), QByteArray::fromStdString(query.getColumn(1).getString()));
    return rows;
}

std::vector<std::optional<qint64>> TestHistoryStore::times_of(const Keys &rowids) const
{
    std::vector<std::optional<qint64>> times;
    sqlite::Error error;
    if (!m_store->read_times(rowids, &times, &error))
        qFatal("times: %s", qPrintable(error.message));
    return times;
}

void TestHistoryStore::save(const QStringList &texts)
{
    for (const QString &text : texts) {
        sqlite::Error error;
        QVERIFY2(m_store->save_text(text.toUtf8(), nullptr, &error), qPrintable(error.message));
    }
}

void TestHistoryStore::creates_folder_file_and_table()
{
    HistoryStore fresh(m_dir->filePath("fresh"));
    QCOMPARE(fresh.path(), QDir::toNativeSeparators(m_dir->filePath("fresh") + "/clipboard.db"));
    sqlite::Error error;
    QVERIFY(fresh.ensure_directory(&error));
    QVERIFY(QFileInfo(fresh.directory()).isDir());
    QVERIFY2(fresh.create_table(&error), qPrintable(error.message));
    SQLite::Database db(fresh.path().toStdString());
    SQLite::Statement query(db, "SELECT sql FROM sqlite_master WHERE name = 'clipboard'");
    QVERIFY(query.executeStep());
    QCOMPARE(QString::fromStdString(query.getColumn(0).getString()), QString("CREATE TABLE clipboard (text TEXT)"));
    QStringList texts;
    QVERIFY(fresh.load_texts(&texts, &error));
    QVERIFY(texts.isEmpty());
}

void TestHistoryStore::round_trips_exact_texts_in_order()
{
    const QStringList texts = {
        QString("line 1\r\nline 2\r\n"),
        QString("\ttabbed\t"),
        QString::fromUtf8("Ελληνικά, 日本語, עברית"),
        QString::fromUtf8("\xF0\x9F\x98\x80 emoji"),
        QString(),
        QString("same"),
        QString("same"),
        QString::fromUtf8("nul\0inside", 10),
    };
    sqlite::Error error;
    for (int i = 0; i < texts.size(); ++i) {
        Key rowid = 0;
        QVERIFY2(m_store->save_text(texts.at(i).toUtf8(), &rowid, &error), qPrintable(error.message));
        QCOMPARE(rowid, Key(i + 1));
    }
    QStringList loaded;
    QVERIFY(m_store->load_texts(&loaded, &error));
    QCOMPARE(loaded, texts);
    Keys rowids;
    QVERIFY(m_store->load_rowids(&rowids, &error));
    QCOMPARE(rowids, (Keys{1, 2, 3, 4, 5, 6, 7, 8}));

    // The empty text is a text value, not NULL.
    SQLite::Database db(m_store->path().toStdString());
    SQLite::Statement query(db, "SELECT typeof(text) FROM clipboard WHERE rowid = 5");
    QVERIFY(query.executeStep());
    QCOMPARE(query.getColumn(0).getString(), std::string("text"));
}

void TestHistoryStore::reads_foreign_values_without_failing()
{
    write_elsewhere(m_store->path(), "INSERT INTO clipboard (text) VALUES (NULL), (42), (4.5), ('after')");
    QStringList loaded;
    sqlite::Error error;
    QVERIFY2(m_store->load_texts(&loaded, &error), qPrintable(error.message));
    QCOMPARE(loaded, QStringList({"", "42", "4.5", "after"}));
}

void TestHistoryStore::reads_texts_by_rowid_data()
{
    QTest::addColumn<Keys>("rowids");
    QTest::addColumn<QStringList>("expected"); // "-" for a rowid without a row

    QTest::newRow("all, ascending: one range read") << Keys{1, 2, 3, 4, 5} << QStringList({"a", "b", "-", "d", "e"});
    QTest::newRow("a few far apart: row by row") << Keys{1, 5} << QStringList({"a", "e"});
    QTest::newRow("any order") << Keys{5, 1, 3, 2} << QStringList({"e", "a", "-", "b"});
    QTest::newRow("twice the same") << Keys{2, 2} << QStringList({"b", "b"});
    QTest::newRow("beyond the last row") << Keys{4, 5, 6, 7} << QStringList({"d", "e", "-", "-"});
    QTest::newRow("nothing asked") << Keys{} << QStringList();
}

void TestHistoryStore::reads_texts_by_rowid()
{
    QFETCH(Keys, rowids);
    QFETCH(QStringList, expected);
    save({"a", "b", "c", "d", "e"});
    write_elsewhere(m_store->path(), "DELETE FROM clipboard WHERE rowid = 3");
    QStringList got;
    sqlite::Error error;
    QVERIFY(m_store->read_texts(
        rowids,
        [&](std::size_t index, const QByteArray *utf8) {
            if (index != std::size_t(got.size()))
                qFatal("texts out of order");
            got << (utf8 ? QString::fromUtf8(*utf8) : QString("-"));
            return true;
        },
        &error));
    QCOMPARE(got, expected);
}

void TestHistoryStore::plan_deletion_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QList<QByteArray>>("texts");
    QTest::addColumn<Keys>("expected");

    const Rows aba = {{1, "A"}, {2, "B"}, {3, "A"}};
    QTest::newRow("A,B,A third entry takes row 1") << aba << QList<QByteArray>{"A"} << Keys{1};
    QTest::newRow("A,A,A two of three") << Rows{{1, "A"}, {2, "A"}, {3, "A"}} << QList<QByteArray>{"A", "A"}
                                        << Keys{1, 2};
    QTest::newRow("empty selection") << aba << QList<QByteArray>{} << Keys{};
    QTest::newRow("text no longer stored") << aba << QList<QByteArray>{"C"} << Keys{};
    QTest::newRow("more copies selected than stored") << aba << QList<QByteArray>{"B", "B"} << Keys{2};
    QTest::newRow("selection order kept") << Rows{{4, "x"}, {9, "y"}} << QList<QByteArray>{"y", "x"} << Keys{9, 4};
    QTest::newRow("case sensitive") << Rows{{1, "a"}, {2, "A"}} << QList<QByteArray>{"A"} << Keys{2};
    QTest::newRow("a capture not stored yet comes after the stored copies")
        << Rows{{1, "A"}, {3, "A"}, {-1, "A"}} << QList<QByteArray>{"A", "A", "A"} << Keys{1, 3, -1};
    QTest::newRow("only the capture holds it") << Rows{{1, "B"}, {-2, "A"}} << QList<QByteArray>{"A"} << Keys{-2};
}

void TestHistoryStore::plan_deletion()
{
    QFETCH(Rows, rows);
    QFETCH(QList<QByteArray>, texts);
    QFETCH(Keys, expected);
    QCOMPARE(history::plan_deletion(rows, std::vector<QByteArray>(texts.begin(), texts.end())), expected);
}

void TestHistoryStore::plan_key_moves_data()
{
    QTest::addColumn<Rows>("selected");
    QTest::addColumn<Rows>("deleted");
    QTest::addColumn<Moves>("expected");

    QTest::newRow("the selected copy is the deleted one") << Rows{{1, "A"}} << Rows{{1, "A"}} << Moves{};
    QTest::newRow("newest selected, oldest deleted") << Rows{{3, "A"}} << Rows{{1, "A"}} << Moves{{1, 3}};
    QTest::newRow("two newest of three") << Rows{{3, "A"}, {5, "A"}} << Rows{{1, "A"}, {3, "A"}} << Moves{{1, 5}};
    QTest::newRow("a capture takes over a stored row") << Rows{{-1, "A"}} << Rows{{2, "A"}} << Moves{{2, -1}};
    QTest::newRow("texts apart") << Rows{{4, "A"}, {5, "B"}} << Rows{{1, "A"}, {2, "B"}} << Moves{{1, 4}, {2, 5}};
    QTest::newRow("fewer rows left than entries") << Rows{{7, "A"}, {8, "A"}} << Rows{{7, "A"}} << Moves{};
}

void TestHistoryStore::plan_key_moves()
{
    QFETCH(Rows, selected);
    QFETCH(Rows, deleted);
    QFETCH(Moves, expected);
    Moves got;
    for (const history::KeyMove &move : history::plan_key_moves(selected, deleted))
        got.emplace_back(move.from, move.to);
    QCOMPARE(got, expected);
}

void TestHistoryStore::deletes_entries_data()
{
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QByteArray>("elsewhere"); // another program's change after the saves
    QTest::addColumn<Selection>("selected");
    QTest::addColumn<Rows>("pending");
    QTest::addColumn<KnownRows>("candidates");
    QTest::addColumn<Keys>("deleted");
    QTest::addColumn<Keys>("cancelled");
    QTest::addColumn<int>("gone");
    QTest::addColumn<Moves>("moves");
    QTest::addColumn<Rows>("left");

    const QStringList aba = {"A", "B", "A"};
    // The newest stored A and the capture of C are selected: the oldest A goes, and the entry of
    // row 1 now stands for row 3.
    QTest::newRow("oldest stored copy, and a capture cancelled")
        << aba << QByteArray() << Selection{stored_entry(3, "A"), {-2, 0, "C"}} << Rows{{-1, "A"}, {-2, "C"}}
        << KnownRows() << Keys{1} << Keys{-2} << 0 << Moves{{1, 3}} << Rows{{2, "B"}, {3, "A"}};
    QTest::newRow("nothing selected") << aba << QByteArray() << Selection{} << Rows{} << KnownRows() << Keys{} << Keys{}
                                      << 0 << Moves{} << Rows{{1, "A"}, {2, "B"}, {3, "A"}};
    // Another program deletes row 1 and its rowid goes to a new row with another text. Both
    // entries had seen their texts; neither takes another row with it.
    QTest::newRow("rows gone or taken over")
        << QStringList{"A", "B", "B"}
        << QByteArray("DELETE FROM clipboard WHERE rowid IN (1, 3); "
                      "INSERT INTO clipboard (rowid, text) VALUES (1, 'stranger')")
        << Selection{stored_entry(1, "A"), stored_entry(3, "B")} << Rows{} << KnownRows() << Keys{} << Keys{} << 2
        << Moves{} << Rows{{1, "stranger"}, {2, "B"}};

    const QStringList five = {"A", "B", "A", "C", "A"};
    // The caller knew rows 1 to 3, and told of row 3 only (say, row 1 is a copy it missed): the
    // plan sees row 3, and rows 4 and 5 stored after what the caller knew.
    QTest::newRow("only the candidates and the rows after them")
        << five << QByteArray() << Selection{stored_entry(5, "A"), stored_entry(3, "A")} << Rows{}
        << KnownRows({{3}, 3}) << Keys{3, 5} << Keys{} << 0 << Moves{} << Rows{{1, "A"}, {2, "B"}, {4, "C"}};
    // Told every copy, the oldest goes.
    QTest::newRow("every copy a candidate")
        << five << QByteArray() << Selection{stored_entry(5, "A")} << Rows{} << KnownRows({{1, 3, 5}, 5}) << Keys{1}
        << Keys{} << 0 << Moves{{1, 5}} << Rows{{2, "B"}, {3, "A"}, {4, "C"}, {5, "A"}};

    // Rows written by another program: invalid UTF-8, a byte-order mark, numbers and NULL. An
    // entry made from such a row deletes that row.
    const QByteArray foreign = "INSERT INTO clipboard (text) VALUES (CAST(X'61FF62' AS TEXT)), "
                               "(CAST(X'EFBBBF41' AS TEXT)), (42), (NULL), ('keep')";
    const Rows foreign_rows = {
        {1, QByteArray::fromHex("61FF62")}, {2, QByteArray::fromHex("EFBBBF41")}, {3, "42"}, {4, ""}, {5, "keep"}};
    const char *kinds[] = {"invalid UTF-8", "byte-order mark", "number", "NULL"};
    for (Key rowid = 1; rowid <= 4; ++rowid) {
        Rows left = foreign_rows;
        left.erase(left.begin() + (rowid - 1));
        QTest::addRow("row of another program: %s", kinds[rowid - 1])
            << QStringList() << foreign << Selection{stored_entry(rowid)} << Rows{} << KnownRows() << Keys{rowid}
            << Keys{} << 0 << Moves{} << left;
    }
}

void TestHistoryStore::deletes_entries()
{
    QFETCH(QStringList, saved);
    QFETCH(QByteArray, elsewhere);
    QFETCH(Selection, selected);
    QFETCH(Rows, pending);
    QFETCH(KnownRows, candidates);
    save(saved);
    if (!elsewhere.isEmpty())
        write_elsewhere(m_store->path(), elsewhere.constData());

    HistoryStore::Deletion deletion;
    sqlite::Error error;
    QVERIFY2(m_store->delete_entries(selected, pending, &deletion, &error, candidates ? &*candidates : nullptr),
             qPrintable(error.message));
    QTEST(deletion.deleted_rows, "deleted");
    QTEST(deletion.cancelled, "cancelled");
    QTEST(deletion.gone, "gone");
    Moves moves;
    for (const history::KeyMove &move : deletion.moves)
        moves.emplace_back(move.from, move.to);
    QTEST(moves, "moves");
    QTEST(stored_rows(), "left");
}

void TestHistoryStore::cancelled_deletion_deletes_nothing()
{
    save({"A", "B", "C"});
    HistoryStore::Progress progress;
    progress.cancel = true; // Cancel pressed on the progress dialog
    HistoryStore::Deletion deletion;
    sqlite::Error error;
    QVERIFY(!m_store->delete_entries({stored_entry(1), stored_entry(2)}, {}, &deletion, &error, nullptr, &progress));
    QCOMPARE(error.code, SQLITE_INTERRUPT);
    QCOMPARE(stored_rows(), (Rows{{1, "A"}, {2, "B"}, {3, "C"}}));

    HistoryStore::Progress counted;
    QVERIFY(m_store->delete_entries({stored_entry(1), stored_entry(2)}, {}, &deletion, &error, nullptr, &counted));
    QCOMPARE(counted.done.load(), qint64(4)); // two texts read, two rows deleted
    QCOMPARE(stored_rows(), (Rows{{3, "C"}}));
}

void TestHistoryStore::deleted_text_leaves_no_trace_in_the_file()
{
    const QString secret = "correct-horse-battery-staple-4711";
    save({"before", secret, "after"});
    HistoryStore::Deletion deletion;
    sqlite::Error error;
    QVERIFY(m_store->delete_entries({stored_entry(2)}, {}, &deletion, &error));
    QFile file(m_store->path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.contains("before"));
    QVERIFY(!bytes.contains(secret.toUtf8()));
}

namespace {

using Times = std::vector<std::optional<qint64>>;

// A time as the file holds it: a 6-byte integer, big-endian (times of this century need 6 bytes).
QByteArray time_bytes(qint64 ms)
{
    QByteArray bytes;
    for (int shift = 40; shift >= 0; shift -= 8)
        bytes.append(char((ms >> shift) & 0xFF));
    return bytes;
}

} // namespace

void TestHistoryStore::copied_times_stand_and_fall_with_their_rows()
{
    const qint64 kept = 1741016400123, doomed = 1741023456789;
    const QByteArray secret = "correct-horse-battery-staple-4711";
    sqlite::Error error;
    Key rowid = 0;
    QVERIFY2(m_store->save_text("before", &rowid, &error, sqlite::kBusyTimeoutMs, nullptr, nullptr, kept),
             qPrintable(error.message));
    QVERIFY2(m_store->save_text(secret, &rowid, &error, sqlite::kBusyTimeoutMs, nullptr, nullptr, doomed),
             qPrintable(error.message));
    QCOMPARE(rowid, Key(2));
    QCOMPARE(times_of({2, 1, 3}), (Times{doomed, kept, std::nullopt}));

    // A time that cannot be written takes its row with it: one transaction.
    write_elsewhere(m_store->path(),
                    "CREATE TRIGGER refuse_time BEFORE INSERT ON clipboard_times BEGIN SELECT "
                    "RAISE(ABORT, 'no time'); END");
    QVERIFY(!m_store->save_text("lost", &rowid, &error, sqlite::kBusyTimeoutMs, nullptr, nullptr, kept + 1));
    QCOMPARE(error.message, QString("no time"));
    QCOMPARE(stored_rows(), (Rows{{1, "before"}, {2, secret}}));
    write_elsewhere(m_store->path(), "DROP TRIGGER refuse_time");

    // And a deletion that cannot remove the time keeps the row.
    write_elsewhere(m_store->path(),
                    "CREATE TRIGGER refuse_forget BEFORE DELETE ON clipboard_times BEGIN SELECT "
                    "RAISE(ABORT, 'time kept'); END");
    HistoryStore::Deletion deletion;
    QVERIFY(!m_store->delete_entries({stored_entry(2)}, {}, &deletion, &error));
    QCOMPARE(error.message, QString("time kept"));
    QCOMPARE(stored_rows(), (Rows{{1, "before"}, {2, secret}}));
    QCOMPARE(times_of({2}), (Times{doomed}));
    write_elsewhere(m_store->path(), "DROP TRIGGER refuse_forget");

    // Deleted: the text and its time are gone from the file's bytes, the other row's stay.
    QVERIFY(m_store->delete_entries({stored_entry(2)}, {}, &deletion, &error));
    QCOMPARE(times_of({1, 2}), (Times{kept, std::nullopt}));
    QFile file(m_store->path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.contains(time_bytes(kept)));
    QVERIFY(!bytes.contains(secret));
    QVERIFY(!bytes.contains(time_bytes(doomed)));
}

void TestHistoryStore::reused_rowid_gets_the_new_rows_time_data()
{
    QTest::addColumn<QString>("deletion"); // of row 2, before the new row takes its rowid
    QTest::addColumn<bool>("new_row_has_time");

    QTest::newRow("deleted here, new row with its time") << "here" << true;
    QTest::newRow("row deleted elsewhere, its time left behind") << "elsewhere" << true;
    QTest::newRow("row deleted elsewhere, new row without a time") << "elsewhere" << false;
}

void TestHistoryStore::reused_rowid_gets_the_new_rows_time()
{
    QFETCH(QString, deletion);
    QFETCH(bool, new_row_has_time);
    const qint64 old_time = 1600000000000, new_time = 1741016400000;
    sqlite::Error error;
    QVERIFY(m_store->save_text("first", nullptr, &error, sqlite::kBusyTimeoutMs, nullptr, nullptr, old_time - 1));
    QVERIFY(m_store->save_text("old", nullptr, &error, sqlite::kBusyTimeoutMs, nullptr, nullptr, old_time));
    if (deletion == "here") {
        HistoryStore::Deletion deleted;
        QVERIFY(m_store->delete_entries({stored_entry(2)}, {}, &deleted, &error));
    } else {
        // An earlier version of the program knows nothing of the times.
        write_elsewhere(m_store->path(), "DELETE FROM clipboard WHERE rowid = 2");
    }
    Key rowid = 0;
    const std::optional<qint64> copied = new_row_has_time ? std::optional<qint64>(new_time) : std::nullopt;
    QVERIFY2(m_store->save_text("new", &rowid, &error, sqlite::kBusyTimeoutMs, nullptr, nullptr, copied),
             qPrintable(error.message));
    QCOMPARE(rowid, Key(2));
    QCOMPARE(times_of({1, 2}), (Times{old_time - 1, copied}));
}

void TestHistoryStore::store_without_times_reads_and_writes()
{
    // A store of an earlier version: rows, no table of times.
    save({"old one", "old two"});
    SQLite::Database db(m_store->path().toStdString(), SQLite::OPEN_READONLY);
    QVERIFY(!db.tableExists("clipboard_times"));
    QCOMPARE(times_of({1, 2, 3}), (Times{std::nullopt, std::nullopt, std::nullopt}));
    HistoryStore::Deletion deletion;
    sqlite::Error error;
    QVERIFY2(m_store->delete_entries({stored_entry(1)}, {}, &deletion, &error), qPrintable(error.message));
    QCOMPARE(deletion.deleted_rows, Keys{1});

    // The first capture with a time makes the table.
    Key rowid = 0;
    QVERIFY2(m_store->save_text("new", &rowid, &error, sqlite::kBusyTimeoutMs, nullptr, nullptr, 1741016400000),
             qPrintable(error.message));
    QCOMPARE(rowid, Key(3));
    QCOMPARE(times_of({2, 3}), (Times{std::nullopt, 1741016400000}));
    QCOMPARE(stored_rows(), (Rows{{2, "old two"}, {3, "new"}}));
}

void TestHistoryStore::failed_deletion_deletes_nothing()
{
    save({"A", "B", "C"});
    // Another program's trigger refuses to delete B: the DELETE of A has already run by then.
    refuse_deletion_of(m_store->path(), "B", "B is kept");
    HistoryStore::Deletion deletion;
    sqlite::Error error;
    QVERIFY(!m_store->delete_entries({stored_entry(1), stored_entry(2)}, {{-1, "B"}}, &deletion, &error));
    QCOMPARE(error.message, QString("B is kept"));
    QCOMPARE(stored_rows(), (Rows{{1, "A"}, {2, "B"}, {3, "C"}}));
}

void TestHistoryStore::lock_held_elsewhere_fails_after_waiting()
{
    save({"A"});
    SQLite::Database other(m_store->path().toStdString(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN EXCLUSIVE");
    QElapsedTimer timer;
    timer.start();
    HistoryStore::Deletion deletion;
    sqlite::Error error;
    QVERIFY(!m_store->delete_entries({stored_entry(1)}, {}, &deletion, &error));
    QVERIFY(timer.elapsed() >= 4900); // it waited for the lock before giving up
    QCOMPARE(error.message, QString("database is locked"));
    QCOMPARE(error.code, SQLITE_BUSY);

    // A write told to give up stops waiting at once.
    std::atomic<bool> give_up{true};
    timer.restart();
    QVERIFY(!m_store->save_text("B", nullptr, &error, 5000, &give_up));
    QVERIFY(timer.elapsed() < 4000);
    QCOMPARE(error.code, SQLITE_BUSY);
    other.exec("ROLLBACK");
    QCOMPARE(stored_rows(), (Rows{{1, "A"}}));
}

void TestHistoryStore::file_named_like_the_folder()
{
    HistoryStore store(m_dir->filePath("occupied"));
    {
        QFile file(store.directory());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    sqlite::Error error;
    QVERIFY(store.ensure_directory(&error)); // something of that name exists: nothing is created
    QVERIFY(QFileInfo(store.directory()).isFile());
    QVERIFY(!store.create_table(&error));
    QCOMPARE(error.message, QString("unable to open database file"));
}

void TestHistoryStore::file_that_is_no_database()
{
    {
        QFile file(m_store->path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
    }
    sqlite::Error error;
    QVERIFY(!m_store->create_table(&error));
    QCOMPARE(error.message, QString("file is not a database"));
    QStringList loaded{"untouched"};
    QVERIFY(!m_store->load_texts(&loaded, &error));
    QCOMPARE(loaded, QStringList{"untouched"});
}

QTEST_GUILESS_MAIN(TestHistoryStore)
#include "test_history_store.moc"
