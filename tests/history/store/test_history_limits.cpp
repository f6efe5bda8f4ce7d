#include "history/store/history_store.h"
#include "history/store/store_owner.h"
#include "support/store_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <memory>

using history::HistoryStore;
using history::Key;
using history::StoreOwner;

namespace {

constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;

// The store's write, failing while told to: captures then stay pending, as on a full disk.
struct SwitchedWriter {
    HistoryStore store;
    std::shared_ptr<std::atomic<bool>> failing = std::make_shared<std::atomic<bool>>(false);

    StoreOwner::Writer writer() const
    {
        return [store = store, failing = failing](const QByteArray &utf8, Key *rowid, sqlite::Error *error,
                                                  int budget_ms, const std::atomic<bool> *give_up,
                                                  const HistoryStore::Origin *origin, std::optional<qint64> copied_at) {
            if (failing->load()) {
                *error = {SQLITE_FULL, QStringLiteral("database or disk is full")};
                return false;
            }
            return store.save_text(utf8, rowid, error, budget_ms, give_up, origin, copied_at);
        };
    }
};

} // namespace

// Which rows the history's limits forget, and that what is forgotten or cleared leaves the file.
class TestHistoryLimits : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void limits_forget_the_oldest_rows_data();
    void limits_forget_the_oldest_rows();
    void forgotten_texts_leave_the_file();
    void clear_deletes_rows_and_earlier_captures_only();

private:
    // Rows as "text" (no time) or "text@days" (copied that many days ago).
    void store_rows(const QStringList &rows);
    QByteArray file_bytes() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    std::unique_ptr<SwitchedWriter> m_writer;
    std::unique_ptr<StoreOwner> m_owner;
};

void TestHistoryLimits::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_folder = m_dir->filePath(QStringLiteral("database"));
    m_writer = std::make_unique<SwitchedWriter>(SwitchedWriter{HistoryStore(m_folder)});
    m_owner = std::make_unique<StoreOwner>(HistoryStore(m_folder), quick_timing(), m_writer->writer());
    sqlite::Error error;
    QVERIFY(m_owner->open(&error));
    QStringList problems;
    m_owner->take_over_pending(&problems);
}

void TestHistoryLimits::cleanup()
{
    m_owner.reset();
    m_writer.reset();
    m_dir.reset();
}

void TestHistoryLimits::store_rows(const QStringList &rows)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const QString &row : rows) {
        const QStringList parts = row.split(QLatin1Char('@'));
        std::optional<qint64> copied_at;
        if (parts.size() == 2)
            copied_at = now - parts[1].toLongLong() * kDayMs - 1000;
        sqlite::Error error;
        QVERIFY(m_owner->store().save_text(parts[0].toUtf8(), nullptr, &error, sqlite::kBusyTimeoutMs, nullptr, nullptr,
                                           copied_at));
    }
}

QByteArray TestHistoryLimits::file_bytes() const
{
    QFile file(m_owner->store().path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestHistoryLimits::limits_forget_the_oldest_rows_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("pending");
    QTest::addColumn<int>("keep_at_most");
    QTest::addColumn<int>("days");
    QTest::addColumn<QStringList>("remaining"); // stored, then what the pending captures add

    const QStringList none;
    QTest::newRow("no limits") << QStringList{"a@400", "b@2", "c"} << none << 0 << 0 << QStringList{"a", "b", "c"};
    QTest::newRow("count only") << QStringList{"a@0", "b@0", "c@0", "d@0"} << none << 2 << 0 << QStringList{"c", "d"};
    QTest::newRow("count above the rows") << QStringList{"a@0", "b@0"} << none << 5 << 0 << QStringList{"a", "b"};
    QTest::newRow("age only") << QStringList{"a@10", "b@5", "c@1", "d@0"} << none << 0 << 3 << QStringList{"c", "d"};
    QTest::newRow("age out of order") << QStringList{"a@1", "b@10", "c@0"} << none << 0 << 3 << QStringList{"a", "c"};
    QTest::newRow("both") << QStringList{"a@1", "b@10", "c@1", "d@0", "e@0"} << none << 4 << 5
                          << QStringList{"c", "d", "e"};
    QTest::newRow("without time, age") << QStringList{"a", "b@10", "c", "d@0"} << none << 0 << 3
                                       << QStringList{"a", "c", "d"};
    QTest::newRow("without time, both") << QStringList{"a", "b@10", "c", "d@0"} << none << 3 << 3
                                        << QStringList{"c", "d"};
    QTest::newRow("duplicates") << QStringList{"x@0", "x@0", "y@0", "x@0"} << none << 2 << 0 << QStringList{"y", "x"};
    QTest::newRow("duplicates by age") << QStringList{"x@9", "x@0", "x@9"} << none << 0 << 3 << QStringList{"x"};
    QTest::newRow("pending count as newest")
        << QStringList{"a@0", "b@0", "c@0"} << QStringList{"p", "q"} << 3 << 0 << QStringList{"c", "p", "q"};
    QTest::newRow("pending beyond the limit")
        << QStringList{"a@0", "b@0"} << QStringList{"p", "q", "r"} << 2 << 0 << QStringList{"p", "q", "r"};
    QTest::newRow("pending, age") << QStringList{"a@10", "b@0"} << QStringList{"p"} << 0 << 3 << QStringList{"b", "p"};
}

void TestHistoryLimits::limits_forget_the_oldest_rows()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, pending);
    QFETCH(int, keep_at_most);
    QFETCH(int, days);
    QFETCH(QStringList, remaining);

    store_rows(rows);
    // Captures that cannot reach the store yet.
    m_writer->failing->store(true);
    int journaled = 0;
    for (const QString &text : pending)
        m_owner->append(
            text, [&](Key) { ++journaled; }, [](const QString &) {});
    QTRY_COMPARE(journaled, int(pending.size()));

    std::optional<qint64> copied_before;
    if (days > 0)
        copied_before = QDateTime::currentMSecsSinceEpoch() - days * kDayMs;
    bool planned = false;
    StoreOwner::Forgotten plan;
    m_owner->plan_forgetting(keep_at_most, copied_before, [&](const StoreOwner::Forgotten &answer) {
        plan = answer;
        planned = true;
    });
    QTRY_VERIFY(planned);
    QVERIFY2(plan.ok, qPrintable(plan.error.message));
    QVERIFY(std::is_sorted(plan.rows.begin(), plan.rows.end()));
    bool forgotten = false;
    StoreOwner::Forgotten result;
    m_owner->forget(plan.rows, [&](const StoreOwner::Forgotten &answer) {
        result = answer;
        forgotten = true;
    });
    QTRY_VERIFY(forgotten);
    QVERIFY(result.ok);
    QCOMPARE(result.rows, plan.rows);
    QCOMPARE(m_owner->pending_count(), int(pending.size()));

    // The captures are kept, and stored once writes work again.
    m_writer->failing->store(false);
    QVERIFY(m_owner->drain(5000));
    QCOMPARE(read_store(m_folder), remaining);
}

void TestHistoryLimits::forgotten_texts_leave_the_file()
{
    const QString secret = QStringLiteral("correct-horse-battery-staple-4711");
    store_rows({secret + "@30", "kept-text-0815@0"});
    QVERIFY(file_bytes().contains(secret.toUtf8()));
    bool planned = false;
    m_owner->plan_forgetting(0, QDateTime::currentMSecsSinceEpoch() - kDayMs, [&](const StoreOwner::Forgotten &plan) {
        m_owner->forget(plan.rows, [&](const StoreOwner::Forgotten &) { planned = true; });
    });
    QTRY_VERIFY(planned);
    QCOMPARE(read_store(m_folder), QStringList{"kept-text-0815"});
    const QByteArray bytes = file_bytes();
    QVERIFY(bytes.contains("kept-text-0815"));
    QVERIFY(!bytes.contains(secret.toUtf8()));
    // Its time went with it.
    std::vector<std::optional<qint64>> times;
    sqlite::Error error;
    QVERIFY(m_owner->store().read_times({1, 2}, &times, &error));
    QVERIFY(!times[0].has_value());
    QVERIFY(times[1].has_value());
}

void TestHistoryLimits::clear_deletes_rows_and_earlier_captures_only()
{
    const QString stored = QStringLiteral("stored-secret-1234");
    const QString waiting = QStringLiteral("pending-secret-5678");
    store_rows({stored + "@1", stored + "@0", "other"});
    m_writer->failing->store(true);
    Key waiting_key = 0;
    m_owner->append(
        waiting, [&](Key key) { waiting_key = key; }, [](const QString &) {});
    QTRY_VERIFY(waiting_key < 0);

    bool cleared = false;
    StoreOwner::Cleared result;
    auto progress = std::make_shared<HistoryStore::Progress>();
    m_owner->clear(
        [&](const StoreOwner::Cleared &answer) {
            result = answer;
            cleared = true;
        },
        progress);
    // Announced after the clear was asked for: kept.
    Key later_key = 0;
    m_owner->append(
        QStringLiteral("later"), [&](Key key) { later_key = key; }, [](const QString &) {});
    QTRY_VERIFY(cleared);
    QVERIFY2(result.ok, qPrintable(result.error.message));
    QCOMPARE(result.rows, qint64(3));
    QCOMPARE(progress->done.load(), qint64(3));
    QCOMPARE(result.cancelled, std::vector<Key>{waiting_key});
    QCOMPARE(result.kept_below, waiting_key);
    QTRY_VERIFY(later_key < result.kept_below);

    m_writer->failing->store(false);
    QVERIFY(m_owner->drain(5000));
    QCOMPARE(read_store(m_folder), QStringList{"later"});
    const QByteArray bytes = file_bytes();
    QVERIFY(!bytes.contains(stored.toUtf8()));
    QVERIFY(!bytes.contains("other"));
    // The pending text's record is wiped too.
    for (const QString &name : QDir(m_folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(QDir(m_folder).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(waiting.toUtf8()), qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(TestHistoryLimits)
#include "test_history_limits.moc"
