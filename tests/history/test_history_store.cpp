#include "history/history_store.h"

#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

using history::HistoryStore;
using Rows = std::vector<std::pair<std::int64_t, QString>>;
using Ids = std::vector<std::int64_t>;
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(Ids)

class TestHistoryStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void creates_folder_file_and_table();
    void round_trips_exact_texts_in_order();
    void reads_foreign_values_without_failing();
    void plan_deletion_data();
    void plan_deletion();
    void deletes_oldest_copies();
    void deletes_rows_as_they_read();
    void deleted_text_leaves_no_trace_in_the_file();
    void failed_deletion_deletes_nothing();
    void lock_held_elsewhere_fails_after_waiting();
    void file_named_like_the_folder();
    void file_that_is_no_database();

private:
    Rows stored_rows() const;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HistoryStore> m_store;
};

void TestHistoryStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    const QString folder = m_dir->filePath("database");
    m_store = std::make_unique<HistoryStore>(folder, folder + "/clipboard.db");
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
        rows.emplace_back(query.getColumn(0).getInt64(), QString::fromStdString(query.getColumn(1).getString()));
    return rows;
}

void TestHistoryStore::creates_folder_file_and_table()
{
    QString error;
    QVERIFY(m_store->ensure_directory(&error));
    QVERIFY(QFileInfo(m_store->directory()).isDir());
    QVERIFY2(m_store->create_table(&error), qPrintable(error));
    SQLite::Database db(m_store->path().toStdString());
    SQLite::Statement query(db, "SELECT sql FROM sqlite_master WHERE name = 'clipboard'");
    QVERIFY(query.executeStep());
    QCOMPARE(QString::fromStdString(query.getColumn(0).getString()), QString("CREATE TABLE clipboard (text TEXT)"));
    QStringList texts;
    QVERIFY(m_store->load_texts(&texts, &error));
    QVERIFY(texts.isEmpty());
}

void TestHistoryStore::round_trips_exact_texts_in_order()
{
    QString error;
    QVERIFY(m_store->ensure_directory(&error));
    QVERIFY(m_store->create_table(&error));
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
    for (const QString &text : texts)
        QVERIFY2(m_store->save_text(text, &error), qPrintable(error));

    QStringList loaded;
    QVERIFY(m_store->load_texts(&loaded, &error));
    QCOMPARE(loaded, texts);

    // The empty text is a text value, not NULL.
    SQLite::Database db(m_store->path().toStdString());
    SQLite::Statement query(db, "SELECT typeof(text) FROM clipboard WHERE rowid = 5");
    QVERIFY(query.executeStep());
    QCOMPARE(query.getColumn(0).getString(), std::string("text"));
}

void TestHistoryStore::reads_foreign_values_without_failing()
{
    QString error;
    QVERIFY(m_store->ensure_directory(&error));
    QVERIFY(m_store->create_table(&error));
    {
        SQLite::Database db(m_store->path().toStdString(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO clipboard (text) VALUES (NULL), (42), (4.5), ('after')");
    }
    QStringList loaded;
    QVERIFY2(m_store->load_texts(&loaded, &error), qPrintable(error));
    QCOMPARE(loaded, QStringList({"", "42", "4.5", "after"}));
}

void TestHistoryStore::plan_deletion_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<Ids>("expected");

    const Rows aba = {{1, "A"}, {2, "B"}, {3, "A"}};
    QTest::newRow("A,B,A third entry takes row 1") << aba << QStringList{"A"} << Ids{1};
    QTest::newRow("A,A,A two of three") << Rows{{1, "A"}, {2, "A"}, {3, "A"}} << QStringList{"A", "A"} << Ids{1, 2};
    QTest::newRow("empty selection") << aba << QStringList{} << Ids{};
    QTest::newRow("text no longer stored") << aba << QStringList{"C"} << Ids{};
    QTest::newRow("more copies selected than stored") << aba << QStringList{"B", "B"} << Ids{2};
    QTest::newRow("selection order kept") << Rows{{4, "x"}, {9, "y"}} << QStringList{"y", "x"} << Ids{9, 4};
    QTest::newRow("case sensitive") << Rows{{1, "a"}, {2, "A"}} << QStringList{"A"} << Ids{2};
}

void TestHistoryStore::plan_deletion()
{
    QFETCH(Rows, rows);
    QFETCH(QStringList, texts);
    QFETCH(Ids, expected);
    QCOMPARE(history::plan_deletion(rows, texts), expected);
}

void TestHistoryStore::deletes_oldest_copies()
{
    QString error;
    QVERIFY(m_store->ensure_directory(&error));
    QVERIFY(m_store->create_table(&error));
    for (const char *text : {"A", "B", "A"})
        QVERIFY(m_store->save_text(text, &error));

    QVERIFY2(m_store->delete_texts({"A"}, &error), qPrintable(error));
    QCOMPARE(stored_rows(), (Rows{{2, "B"}, {3, "A"}}));
    QStringList loaded;
    QVERIFY(m_store->load_texts(&loaded, &error));
    QCOMPARE(loaded, QStringList({"B", "A"}));

    QVERIFY(m_store->delete_texts({}, &error));
    QCOMPARE(stored_rows().size(), size_t(2));
}

void TestHistoryStore::deletes_rows_as_they_read()
{
    // Rows written by another program: invalid UTF-8, a byte-order mark, numbers and NULL. An
    // entry made from such a row deletes that row.
    QString error;
    QVERIFY(m_store->ensure_directory(&error));
    QVERIFY(m_store->create_table(&error));
    {
        SQLite::Database db(m_store->path().toStdString(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO clipboard (text) VALUES (CAST(X'61FF62' AS TEXT)), (CAST(X'EFBBBF41' AS TEXT)), "
                "(42), (NULL), ('keep')");
    }
    QStringList loaded;
    QVERIFY(m_store->load_texts(&loaded, &error));
    QCOMPARE(loaded.size(), 5);
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(m_store->delete_texts({loaded.at(i)}, &error), qPrintable(error));
        QCOMPARE(stored_rows().size(), size_t(4 - i));
        QCOMPARE(stored_rows().front().first, std::int64_t(i + 2));
    }
}

void TestHistoryStore::deleted_text_leaves_no_trace_in_the_file()
{
    QString error;
    QVERIFY(m_store->ensure_directory(&error));
    QVERIFY(m_store->create_table(&error));
    const QString secret = "correct-horse-battery-staple-4711";
    for (const QString &text : {QString("before"), secret, QString("after")})
        QVERIFY(m_store->save_text(text, &error));
    QVERIFY(m_store->delete_texts({secret}, &error));
    QFile file(m_store->path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.contains("before"));
    QVERIFY(!bytes.contains(secret.toUtf8()));
}

void TestHistoryStore::failed_deletion_deletes_nothing()
{
    QString error;
    QVERIFY(m_store->ensure_directory(&error));
    QVERIFY(m_store->create_table(&error));
    for (const char *text : {"A", "B", "C"})
        QVERIFY(m_store->save_text(text, &error));
    {
        // Another program's trigger refuses to delete B: the DELETE of A has already run by then.
        SQLite::Database db(m_store->path().toStdString(), SQLite::OPEN_READWRITE);
        db.exec("CREATE TRIGGER keep_b BEFORE DELETE ON clipboard WHEN old.text = 'B' "
                "BEGIN SELECT RAISE(ABORT, 'B is kept'); END");
    }
    QVERIFY(!m_store->delete_texts({"A", "B"}, &error));
    QVERIFY2(error.contains("B is kept"), qPrintable(error));
    QCOMPARE(stored_rows(), (Rows{{1, "A"}, {2, "B"}, {3, "C"}}));
}

void TestHistoryStore::lock_held_elsewhere_fails_after_waiting()
{
    QString error;
    QVERIFY(m_store->ensure_directory(&error));
    QVERIFY(m_store->create_table(&error));
    QVERIFY(m_store->save_text("A", &error));

    SQLite::Database other(m_store->path().toStdString(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN EXCLUSIVE");
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!m_store->delete_texts({"A"}, &error));
    QVERIFY(timer.elapsed() >= 4900); // it waited for the lock before giving up
    QVERIFY2(error.contains("locked"), qPrintable(error));
    other.exec("ROLLBACK");
    QCOMPARE(stored_rows(), (Rows{{1, "A"}}));
}

void TestHistoryStore::file_named_like_the_folder()
{
    {
        QFile file(m_store->directory());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QString error;
    QVERIFY(m_store->ensure_directory(&error)); // something of that name exists: nothing is created
    QVERIFY(QFileInfo(m_store->directory()).isFile());
    QVERIFY(!m_store->create_table(&error));
    QVERIFY(!error.isEmpty());
}

void TestHistoryStore::file_that_is_no_database()
{
    QString error;
    QVERIFY(m_store->ensure_directory(&error));
    {
        QFile file(m_store->path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    QVERIFY(!m_store->create_table(&error));
    QVERIFY2(error.contains("not a database"), qPrintable(error));
    QStringList loaded{"untouched"};
    QVERIFY(!m_store->load_texts(&loaded, &error));
    QCOMPARE(loaded, QStringList{"untouched"});
}

QTEST_GUILESS_MAIN(TestHistoryStore)
#include "test_history_store.moc"
