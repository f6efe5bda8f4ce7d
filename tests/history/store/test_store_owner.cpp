#include "history/store/history_store.h"
#include "history/store/pending_journal.h"
#include "history/store/store_owner.h"
#include "support/store_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

using history::Key;
using history::StoreOwner;

namespace {

// Stands in for the store's write. While told to fail it fails with an engine code of our
// choosing, otherwise it writes to the real store; every attempt is recorded in order. A busy
// failure takes its time budget first, the way the engine's busy handler waits for a lock, and
// writes after all when the failure is lifted during that wait. A failure can also come as an
// exception, as SQLiteCpp and a failed allocation give it.
class ScriptedWriter
{
public:
    enum class Thrown { Nothing, OutOfMemory, EngineException, OtherException };

    explicit ScriptedWriter(history::HistoryStore store)
        : m_store(std::move(store))
    {}

    void fail_with(int code, const QString &message, Thrown thrown = Thrown::Nothing)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_code = code;
        m_message = message;
        m_thrown = thrown;
    }
    void succeed() { fail_with(0, QString()); }
    // Runs on the owner's thread right after each write that committed.
    void after_each_commit(std::function<void()> hook) { m_after_commit = std::move(hook); }
    void delay_each_write(int ms) { m_delay_ms = ms; }

    struct Attempt {
        QByteArray text;
        std::chrono::steady_clock::time_point at;
        int budget_ms;
    };
    std::vector<Attempt> attempts() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_attempts;
    }
    int attempts_of(const QByteArray &text) const
    {
        int n = 0;
        for (const Attempt &attempt : attempts())
            n += attempt.text == text ? 1 : 0;
        return n;
    }

    StoreOwner::Writer writer()
    {
        return [this](const QByteArray &utf8, Key *rowid, sqlite::Error *error, int budget_ms,
                      const std::atomic<bool> *give_up, const history::HistoryStore::Origin *origin,
                      std::optional<qint64> copied_at) {
            return write(utf8, rowid, error, budget_ms, give_up, origin, copied_at);
        };
    }

private:
    bool write(const QByteArray &utf8, Key *rowid, sqlite::Error *error, int budget_ms,
               const std::atomic<bool> *give_up, const history::HistoryStore::Origin *origin,
               std::optional<qint64> copied_at)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_attempts.push_back({utf8, std::chrono::steady_clock::now(), budget_ms});
        }
        if (m_delay_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_delay_ms.load()));
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            int code;
            QString message;
            Thrown thrown;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                code = m_code;
                message = m_message;
                thrown = m_thrown;
            }
            if (code == 0) {
                const bool ok = m_store.save_text(utf8, rowid, error, sqlite::kBusyTimeoutMs, nullptr, origin,
                                                  copied_at);
                if (ok && m_after_commit)
                    m_after_commit();
                return ok;
            }
            switch (thrown) {
            case Thrown::Nothing:
                break;
            case Thrown::OutOfMemory:
                throw std::bad_alloc();
            case Thrown::EngineException:
                throw SQLite::Exception(message.toStdString(), code);
            case Thrown::OtherException:
                throw std::runtime_error(message.toStdString());
            }
            const bool busy = code == SQLITE_BUSY || code == SQLITE_LOCKED;
            if (!busy || waited.elapsed() >= budget_ms || (give_up && give_up->load())) {
                *error = {code, message};
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    history::HistoryStore m_store;
    mutable std::mutex m_mutex;
    int m_code = 0;
    QString m_message;
    Thrown m_thrown = Thrown::Nothing;
    std::function<void()> m_after_commit;
    std::atomic<int> m_delay_ms{0};
    std::vector<Attempt> m_attempts;
};

// What the owner reported, in the order it arrived on the test's thread.
struct Reports {
    struct Failure {
        Key capture;
        QString message;
        bool episode_start;
    };
    std::vector<std::pair<Key, Key>> stored; // capture, rowid
    std::vector<Failure> failed;
    int resumed = 0;

    int episodes() const
    {
        int n = 0;
        for (const Failure &failure : failed)
            n += failure.episode_start ? 1 : 0;
        return n;
    }
    bool was_stored(Key capture) const
    {
        for (const auto &s : stored) {
            if (s.first == capture)
                return true;
        }
        return false;
    }
    bool was_reported(Key capture) const
    {
        for (const Failure &failure : failed) {
            if (failure.capture == capture)
                return true;
        }
        return false;
    }
};

// What append() answered: the key given when the capture was announced, or the reason it was
// refused.
struct Answer {
    std::optional<Key> key;
    QString refusal;
};

// Appends `text` and waits (running the event loop) for its answer.
Answer append_and_wait(StoreOwner &owner, const QString &text)
{
    auto answer = std::make_shared<std::optional<Answer>>();
    owner.append(
        text,
        [answer](Key key) {
            *answer = Answer{key, QString()};
        },
        [answer](const QString &refusal) {
            *answer = Answer{std::nullopt, refusal};
        });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, 10000))
        qFatal("the capture was not answered");
    return **answer;
}

// The answers of several captures, in the order they came: "journaled <n>" or "refused <n>" for
// the n-th text appended, with the keys given.
struct Announcements {
    std::vector<QString> order;
    std::vector<Key> keys;
    bool appending = false; // an answer while append() runs would be a fault
    int during_append = 0;

    void append(StoreOwner &owner, const QString &text, int n, const std::function<void(Key)> &also = {})
    {
        appending = true;
        owner.append(
            text,
            [this, n, also](Key key) {
                during_append += appending ? 1 : 0;
                order.push_back(QString("journaled %1").arg(n));
                keys.push_back(key);
                if (also)
                    also(key);
            },
            [this, n](const QString &) {
                during_append += appending ? 1 : 0;
                order.push_back(QString("refused %1").arg(n));
            });
        appending = false;
    }
};

// An owner over a store in a temporary folder, opened the way the window opens it, with the
// scripted writer (or the real one) and its reports recorded.
struct Fixture {
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("database"));
    history::HistoryStore store{folder};
    ScriptedWriter writer{store};
    Reports reports;
    std::unique_ptr<StoreOwner> owner;
    QStringList problems;
    int recovered = 0;

    enum class Write { Scripted, Real };
    explicit Fixture(StoreOwner::Timing timing = quick_timing(), Write write = Write::Scripted)
    {
        start(timing, write);
    }

    void start(StoreOwner::Timing timing = quick_timing(), Write write = Write::Scripted)
    {
        owner.reset();
        reports = Reports();
        owner = std::make_unique<StoreOwner>(store, timing,
                                             write == Write::Scripted ? writer.writer() : StoreOwner::Writer());
        QObject::connect(owner.get(), &StoreOwner::stored, owner.get(),
                         [this](Key capture, Key rowid) { reports.stored.emplace_back(capture, rowid); });
        QObject::connect(owner.get(), &StoreOwner::write_failed, owner.get(),
                         [this](Key capture, const QString &message, bool episode_start) {
                             reports.failed.push_back({capture, message, episode_start});
                         });
        QObject::connect(owner.get(), &StoreOwner::writes_resumed, owner.get(), [this] { ++reports.resumed; });
        sqlite::Error error;
        if (!owner->open(&error))
            qFatal("the store could not be opened: %s", qPrintable(error.message));
        problems.clear();
        recovered = owner->take_over_pending(&problems);
    }

    // Until the capture is announced.
    Key append(const QString &text)
    {
        const Answer answer = append_and_wait(*owner, text);
        if (!answer.key)
            qFatal("refused: %s", qPrintable(answer.refusal));
        return *answer.key;
    }

    QStringList stored() const { return read_store(folder); }

    // The pending-text files in the folder (damaged ones set aside are not among them).
    QStringList journals() const
    {
        QStringList names;
        for (const QString &name :
             QDir(folder).entryList({QStringLiteral("clipboard.db.pending-*")}, QDir::Files | QDir::Hidden)) {
            if (!name.contains(QLatin1String(".damaged-")))
                names << QDir(folder).filePath(name);
        }
        return names;
    }
    // This instance's file of pending texts, as it is on disk; empty when there is none (a file
    // with nothing left in it is removed).
    QByteArray journal_bytes() const
    {
        const QStringList files = journals();
        if (files.isEmpty())
            return QByteArray();
        if (files.size() != 1)
            qFatal("expected one pending-text file, found %d", int(files.size()));
        QFile file(files.first());
        if (!file.open(QIODevice::ReadOnly))
            qFatal("the pending-text file could not be read");
        return file.readAll();
    }
};

QStringList journal_texts(const QByteArray &bytes)
{
    QStringList texts;
    for (const auto &record : history::PendingJournal::parse(bytes).live)
        texts << QString::fromUtf8(record.second);
    return texts;
}

// The captures were tried in capture order: no attempt goes back to an earlier text once a
// later one was tried.
bool attempted_in_order(const std::vector<ScriptedWriter::Attempt> &attempts, const QStringList &order)
{
    int last = -1;
    for (const auto &attempt : attempts) {
        const int at = order.indexOf(QString::fromUtf8(attempt.text));
        if (at < last)
            return false;
        last = at;
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(ScriptedWriter::Thrown)

class TestStoreOwner : public QObject
{
    Q_OBJECT

private slots:
    void one_report_per_episode_and_capture_order_kept_data();
    void one_report_per_episode_and_capture_order_kept();
    void backs_off_between_retries();
    void drain_hurries_the_retries();
    void jobs_wait_for_earlier_captures();
    void jobs_see_pending_captures_while_writes_fail();
    void deleted_pending_capture_is_never_written();
    void work_that_throws_leaves_the_store_working();
    void pending_texts_outlive_their_folder();
    void text_committed_just_before_an_end_is_not_stored_twice();
    void capture_time_goes_with_the_text_while_memory_holds_it();
    void refuses_texts_larger_than_the_store_holds_data();
    void refuses_texts_larger_than_the_store_holds();
    void store_removed_between_writes_is_made_again_data();
    void store_removed_between_writes_is_made_again();
    void texts_of_an_ended_instance_go_first_data();
    void texts_of_an_ended_instance_go_first();
    void announced_in_capture_order_once_in_the_journal_data();
    void announced_in_capture_order_once_in_the_journal();
    void drain_covers_captures_on_their_way();
    void captures_on_their_way_reach_the_journal_at_an_end();
};

void TestStoreOwner::one_report_per_episode_and_capture_order_kept_data()
{
    using Thrown = ScriptedWriter::Thrown;
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Thrown>("thrown");
    QTest::newRow("store locked by another connection") << SQLITE_BUSY << "database is locked" << Thrown::Nothing;
    QTest::newRow("table locked") << SQLITE_LOCKED << "database table is locked" << Thrown::Nothing;
    QTest::newRow("disk full") << SQLITE_FULL << "database or disk is full" << Thrown::Nothing;
    QTest::newRow("I/O error") << SQLITE_IOERR << "disk I/O error" << Thrown::Nothing;
    // Thrown instead of returned: the writer's thread goes on, and the text waits like any other.
    QTest::newRow("out of memory, thrown") << SQLITE_NOMEM << "out of memory" << Thrown::OutOfMemory;
    QTest::newRow("engine exception") << SQLITE_IOERR << "disk I/O error" << Thrown::EngineException;
    QTest::newRow("other exception") << SQLITE_ERROR << "unexpected failure" << Thrown::OtherException;
}

void TestStoreOwner::one_report_per_episode_and_capture_order_kept()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(ScriptedWriter::Thrown, thrown);
    Fixture f;
    const Key before = f.append("before");
    QVERIFY(QTest::qWaitFor([&] { return f.reports.stored.size() == 1; }, 5000));

    f.writer.fail_with(code, message, thrown);
    const Key a = f.append("A");
    QVERIFY(QTest::qWaitFor([&] { return !f.reports.failed.empty(); }, 5000));
    QCOMPARE(f.reports.failed.size(), std::size_t(1));
    QCOMPARE(f.reports.failed[0].capture, a);
    QCOMPARE(f.reports.failed[0].message, message);
    QVERIFY(f.reports.failed[0].episode_start);

    // Captures while the episode lasts are reported at once, before their write is even tried.
    const Key b = f.append("B");
    const Key c = f.append("C");
    QCoreApplication::processEvents();
    QCOMPARE(f.reports.failed.size(), std::size_t(3));
    QCOMPARE(f.reports.failed[1].capture, b);
    QCOMPARE(f.reports.failed[2].capture, c);
    QVERIFY(!f.reports.failed[1].episode_start && !f.reports.failed[2].episode_start);
    QCOMPARE(f.reports.failed[1].message, message);
    QCOMPARE(f.writer.attempts_of("B"), 0);
    QCOMPARE(f.owner->pending_count(), 3);
    QCOMPARE(journal_texts(f.journal_bytes()), QStringList({"A", "B", "C"}));

    // Retried, without more reports.
    QVERIFY(QTest::qWaitFor([&] { return f.writer.attempts_of("A") >= 4; }, 5000));
    QCOMPARE(f.reports.failed.size(), std::size_t(3));
    QCOMPARE(f.writer.attempts_of("B"), 0);

    f.writer.succeed();
    QVERIFY(QTest::qWaitFor([&] { return f.reports.stored.size() == 4; }, 5000));
    QCOMPARE(f.stored(), QStringList({"before", "A", "B", "C"}));
    const std::vector<std::pair<Key, Key>> expected = {{before, 1}, {a, 2}, {b, 3}, {c, 4}};
    QCOMPARE(f.reports.stored, expected);
    QCOMPARE(f.reports.resumed, 1);
    QCOMPARE(f.reports.failed.size(), std::size_t(3));
    QVERIFY(attempted_in_order(f.writer.attempts(), {"before", "A", "B", "C"}));
    QCOMPARE(f.owner->stored_key(b), Key(3));
    QCOMPARE(f.owner->pending_count(), 0);
    QCOMPARE(f.journal_bytes(), QByteArray()); // emptied once nothing is left

    // Writing fails again later: a new episode, a new report.
    f.writer.fail_with(code, message, thrown);
    const Key d = f.append("D");
    QVERIFY(QTest::qWaitFor([&] { return f.reports.failed.size() == 4; }, 5000));
    QCOMPARE(f.reports.failed[3].capture, d);
    QVERIFY(f.reports.failed[3].episode_start);
    QCOMPARE(f.reports.episodes(), 2);
    f.writer.succeed();
    QVERIFY(QTest::qWaitFor([&] { return f.reports.stored.size() == 5; }, 5000));
    QCOMPARE(f.stored(), QStringList({"before", "A", "B", "C", "D"}));
    QCOMPARE(f.reports.resumed, 2);
}

void TestStoreOwner::backs_off_between_retries()
{
    StoreOwner::Timing timing = quick_timing();
    timing.backoff_ms = {40, 80, 160, 320};
    Fixture f(timing);
    f.writer.fail_with(SQLITE_BUSY, "database is locked");
    f.append("waits");
    QVERIFY(QTest::qWaitFor([&] { return f.writer.attempts_of("waits") >= 6; }, 10000));
    const auto attempts = f.writer.attempts();

    // The first attempt may wait as long as any store operation; retries only briefly.
    QCOMPARE(attempts[0].budget_ms, timing.first_busy_ms);
    for (std::size_t i = 1; i < 6; ++i) {
        QCOMPARE(attempts[i].budget_ms, timing.retry_busy_ms);
        // Each retry comes after the attempt before it (its wait for the lock) and the back-off
        // step, which doubles up to its last value.
        const int before = i == 1 ? timing.first_busy_ms : timing.retry_busy_ms;
        const int step = timing.backoff_ms[std::min<std::size_t>(i - 1, timing.backoff_ms.size() - 1)];
        const auto gap =
            std::chrono::duration_cast<std::chrono::milliseconds>(attempts[i].at - attempts[i - 1].at).count();
        QVERIFY2(gap >= before + step - 2, qPrintable(QString("retry %1 came after %2 ms").arg(i).arg(gap)));
    }
    QCOMPARE(f.reports.episodes(), 1);
    QCOMPARE(f.reports.failed.size(), std::size_t(1));
}

void TestStoreOwner::drain_hurries_the_retries()
{
    StoreOwner::Timing timing = quick_timing();
    timing.backoff_ms = {60000}; // without hurrying, the next retry would be a minute away
    Fixture f(timing);
    QVERIFY(f.owner->drain(0)); // nothing pending

    f.writer.fail_with(SQLITE_FULL, "database or disk is full");
    f.append("first");
    f.append("second");
    QVERIFY(QTest::qWaitFor([&] { return !f.reports.failed.empty(); }, 5000));
    const int tried = int(f.writer.attempts().size());
    QTest::qWait(300);
    QCOMPARE(int(f.writer.attempts().size()), tried); // backing off, not spinning

    QElapsedTimer waited;
    waited.start();
    QVERIFY(!f.owner->drain(300)); // still failing: gives up after its time
    QVERIFY(waited.elapsed() >= 290);
    QCOMPARE(f.owner->pending_count(), 2);
    QVERIFY(int(f.writer.attempts().size()) > tried); // retried at once

    f.writer.succeed();
    QVERIFY(f.owner->drain(5000));
    QCOMPARE(f.owner->pending_count(), 0);
    QCOMPARE(f.stored(), QStringList({"first", "second"}));
}

void TestStoreOwner::jobs_wait_for_earlier_captures()
{
    Fixture f;
    f.writer.delay_each_write(30); // the captures are still on their way when the jobs are asked
    const Key a = f.append("A");
    const Key b = f.append("B");
    const Key c = f.append("C");

    StoreOwner::Loaded loaded;
    StoreOwner::Texts texts;
    StoreOwner::Removed removed;
    int answers = 0;
    f.owner->load([&](const StoreOwner::Loaded &result) {
        loaded = result;
        ++answers;
    });
    f.owner->read_texts({{a, 0}, {b, 0}, {c, 0}}, [&](const StoreOwner::Texts &result) {
        texts = result;
        ++answers;
    });
    f.owner->remove({{b, 0}}, [&](const StoreOwner::Removed &result) {
        removed = result;
        ++answers;
    });
    QVERIFY(QTest::qWaitFor([&] { return answers == 3; }, 5000));

    QVERIFY(loaded.ok);
    QCOMPARE(loaded.keys, (std::vector<Key>{1, 2, 3}));
    QCOMPARE(loaded.last_assigned, c);
    QVERIFY(texts.ok);
    const std::vector<std::optional<QByteArray>> expected = {QByteArray("A"), QByteArray("B"), QByteArray("C")};
    QCOMPARE(texts.texts, expected);
    QVERIFY(removed.ok);
    QCOMPARE(removed.deletion.deleted_rows, std::vector<Key>{2});
    QVERIFY(removed.deletion.cancelled.empty());
    QCOMPARE(f.stored(), QStringList({"A", "C"}));
}

void TestStoreOwner::jobs_see_pending_captures_while_writes_fail()
{
    Fixture f;
    f.append("stored");
    QVERIFY(f.owner->drain(5000));
    f.writer.fail_with(SQLITE_FULL, "database or disk is full");
    const Key a = f.append("A");
    QVERIFY(QTest::qWaitFor([&] { return !f.reports.failed.empty(); }, 5000));
    const Key b = f.append("B");

    StoreOwner::Loaded loaded;
    StoreOwner::Texts texts;
    int answers = 0;
    f.owner->load([&](const StoreOwner::Loaded &result) {
        loaded = result;
        ++answers;
    });
    f.owner->read_texts({{b, 0}, {1, 0}, {a, 0}}, [&](const StoreOwner::Texts &result) {
        texts = result;
        ++answers;
    });
    QVERIFY(QTest::qWaitFor([&] { return answers == 2; }, 5000));
    QVERIFY(loaded.ok);
    QCOMPARE(loaded.keys, (std::vector<Key>{1, a, b})); // stored rows, then the pending in capture order
    QCOMPARE(loaded.last_assigned, b);
    QVERIFY(texts.ok);
    const std::vector<std::optional<QByteArray>> expected = {QByteArray("B"), QByteArray("stored"), QByteArray("A")};
    QCOMPARE(texts.texts, expected);
    QCOMPARE(f.owner->pending_text(a), std::optional<QByteArray>("A"));

    f.writer.succeed();
    QVERIFY(f.owner->drain(5000));
    QCOMPARE(f.stored(), QStringList({"stored", "A", "B"}));
}

void TestStoreOwner::deleted_pending_capture_is_never_written()
{
    Fixture f;
    f.writer.fail_with(SQLITE_FULL, "database or disk is full");
    const Key doomed = f.append("drop me"); // the one whose write is being retried
    f.append("keep one");
    f.append("keep two");
    QVERIFY(QTest::qWaitFor([&] { return !f.reports.failed.empty(); }, 5000));
    QCOMPARE(f.reports.failed.front().capture, doomed);

    StoreOwner::Removed removed;
    bool answered = false;
    f.owner->remove({{doomed, 0}}, [&](const StoreOwner::Removed &result) {
        removed = result;
        answered = true;
    });
    QVERIFY(QTest::qWaitFor([&] { return answered; }, 5000));
    QVERIFY(removed.ok);
    QCOMPARE(removed.deletion.cancelled, std::vector<Key>{doomed});
    QVERIFY(removed.deletion.deleted_rows.empty());
    QCOMPARE(f.owner->pending_count(), 2);
    QVERIFY(!f.owner->pending_text(doomed));
    const int tried = f.writer.attempts_of("drop me");

    // Gone from the journal, bytes and all: an ending now cannot bring it back.
    const QByteArray journal = f.journal_bytes();
    QVERIFY(!journal.contains("drop me"));
    QCOMPARE(journal_texts(journal), QStringList({"keep one", "keep two"}));

    // The program ends while writes still fail; the next start writes what was left.
    f.owner.reset();
    f.start(quick_timing(), Fixture::Write::Real);
    QCOMPARE(f.recovered, 2);
    QVERIFY(f.owner->drain(5000));
    QCOMPARE(f.stored(), QStringList({"keep one", "keep two"}));
    QCOMPARE(f.writer.attempts_of("drop me"), tried); // not tried again after the deletion
    QCOMPARE(f.journals().size(), 1);                 // the new instance's own; the old one is gone
    QCOMPARE(f.journal_bytes(), QByteArray());
}

void TestStoreOwner::work_that_throws_leaves_the_store_working()
{
    Fixture f(quick_timing(), Fixture::Write::Real);
    f.append("before");
    f.owner->run([](const std::vector<std::pair<Key, QByteArray>> &) { throw std::bad_alloc(); });
    f.owner->run([](const std::vector<std::pair<Key, QByteArray>> &) { throw std::runtime_error("broken"); });
    const Key after = f.append("after");

    // The thread that holds every capture outlived both: later work is answered, later captures stored.
    bool loaded = false;
    std::vector<Key> keys;
    f.owner->load([&](const StoreOwner::Loaded &result) {
        loaded = result.ok;
        keys = result.keys;
    });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, 5000));
    QCOMPARE(keys, std::vector<Key>({1, 2}));
    QCOMPARE(f.owner->stored_key(after), Key(2));
    QCOMPARE(f.stored(), QStringList({"before", "after"}));
}

void TestStoreOwner::pending_texts_outlive_their_folder()
{
    // The folder goes while texts wait for the store (another program made it again and holds
    // its lock): they and the next capture land in a new file there, so that an instance killed
    // now loses none of them.
#if defined(Q_OS_WIN)
    QSKIP("Windows does not let a folder go while files in it are open");
#endif
    Fixture f;
    f.writer.fail_with(SQLITE_BUSY, "database is locked");
    f.append("waiting");
    QVERIFY(QTest::qWaitFor([&] { return !f.reports.failed.empty(); }, 5000));
    QVERIFY(QDir(f.folder).removeRecursively());
    f.append("next");
    QCOMPARE(journal_texts(f.journal_bytes()), QStringList({"waiting", "next"}));

    // A kill now: the next start stores both, in order.
    f.owner.reset();
    f.writer.succeed();
    f.start();
    QCOMPARE(f.recovered, 2);
    QVERIFY(QTest::qWaitFor([&] { return f.reports.stored.size() == 2; }, 5000));
    QCOMPARE(f.stored(), QStringList({"waiting", "next"}));
}

void TestStoreOwner::text_committed_just_before_an_end_is_not_stored_twice()
{
    // The instance ends (a kill) after a text's row was committed and before its record was
    // retired: the file is left as it was at that moment, the record still live.
    Fixture f;
    QString left_path;
    QByteArray left_bytes;
    f.writer.after_each_commit([&] {
        if (!left_path.isEmpty())
            return;
        left_path = f.journals().value(0);
        QFile file(left_path);
        if (file.open(QIODevice::ReadOnly))
            left_bytes = file.readAll();
    });
    f.append("stored once");
    QVERIFY(QTest::qWaitFor([&] { return f.reports.stored.size() == 1; }, 5000));
    f.owner.reset();
    QCOMPARE(journal_texts(left_bytes), QStringList{"stored once"});
    QVERIFY(!QFile::exists(left_path));
    {
        QFile file(left_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(left_bytes);
    }
    f.writer.after_each_commit({});

    f.start();
    QCOMPARE(f.recovered, 0);
    QVERIFY(f.journals().size() <= 1 && !f.journals().contains(left_path));
    f.append("next");
    QVERIFY(QTest::qWaitFor([&] { return f.reports.stored.size() == 1; }, 5000));
    QCOMPARE(f.stored(), QStringList({"stored once", "next"}));
    // Names of files that are gone are dropped again: what is kept stays as small as the files.
    SQLite::Database db(f.store.path().toStdString(), SQLite::OPEN_READONLY);
    QCOMPARE(db.execAndGet("SELECT count(*) FROM clipboard_origins").getInt(), 1);
}

void TestStoreOwner::capture_time_goes_with_the_text_while_memory_holds_it()
{
    using Times = std::vector<std::optional<qint64>>;
    const auto times_of = [](const StoreOwner &owner, const std::vector<Key> &keys) {
        Times times;
        sqlite::Error error;
        if (!owner.read_entry_times(keys, &times, &error))
            qFatal("times: %s", qPrintable(error.message));
        return times;
    };
    const qint64 waiting_at = 1741016400000, next_at = 1741016460000;
    Fixture f;
    f.writer.fail_with(SQLITE_BUSY, "database is locked");
    std::optional<Key> waiting;
    f.owner->append(
        "waiting", [&](Key key) { waiting = key; }, {}, {}, waiting_at);
    QVERIFY(QTest::qWaitFor([&] { return waiting.has_value(); }, 5000));
    QVERIFY(*waiting < 0);
    QCOMPARE(times_of(*f.owner, {*waiting}), Times{waiting_at}); // not stored yet: from memory

    // A kill now: the file of pending texts keeps the text, not its time.
    f.owner.reset();
    f.writer.succeed();
    f.start();
    QCOMPARE(f.recovered, 1);
    QVERIFY(f.owner->drain(5000));
    std::optional<Key> next;
    f.owner->append(
        "next", [&](Key key) { next = key; }, {}, {}, next_at);
    QVERIFY(QTest::qWaitFor([&] { return next && f.reports.stored.size() == 2; }, 5000));
    QCOMPARE(f.stored(), QStringList({"waiting", "next"}));
    // The capture's key reads the time stored with its row.
    QCOMPARE(f.owner->stored_key(*next), Key(2));
    QCOMPARE(times_of(*f.owner, {1, *next}), (Times{std::nullopt, next_at}));
}

void TestStoreOwner::refuses_texts_larger_than_the_store_holds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("refused_bytes"); // 0: accepted
    QTest::newRow("at the limit") << "12345678" << 0;
    QTest::newRow("one byte over") << "123456789" << 9;
    QTest::newRow("few characters, over in UTF-8") << QString::fromUtf8("ééééé") << 10;
}

void TestStoreOwner::refuses_texts_larger_than_the_store_holds()
{
    QFETCH(QString, text);
    QFETCH(int, refused_bytes);
    StoreOwner::Timing timing = quick_timing();
    timing.max_text_bytes = 8;
    Fixture f(timing);
    f.writer.fail_with(SQLITE_FULL, "database or disk is full"); // keeps an accepted text pending

    const Answer answer = append_and_wait(*f.owner, text);
    if (refused_bytes == 0) {
        QVERIFY(answer.key);
        QVERIFY(answer.refusal.isEmpty());
        QCOMPARE(journal_texts(f.journal_bytes()), QStringList{text});
        return;
    }
    QVERIFY(!answer.key);
    QCOMPARE(answer.refusal,
             QString("the copied text (%1 bytes) is larger than the history store can hold (at most 8 bytes); "
                     "it was not kept")
                 .arg(refused_bytes));
    QCOMPARE(f.owner->pending_count(), 0);
    QCOMPARE(f.journal_bytes(), QByteArray());
    QTest::qWait(50);
    QVERIFY(f.writer.attempts().empty());
    QVERIFY(f.reports.failed.empty());
}

void TestStoreOwner::store_removed_between_writes_is_made_again_data()
{
    QTest::addColumn<bool>("whole_folder");
    QTest::newRow("store file deleted") << false;
#if !defined(Q_OS_WIN)
    // (Windows does not let a folder go while files in it are open.)
    QTest::newRow("store folder deleted") << true;
#endif
}

void TestStoreOwner::store_removed_between_writes_is_made_again()
{
    QFETCH(bool, whole_folder);
    Fixture f(quick_timing(), Fixture::Write::Real);
    f.append("before");
    QVERIFY(f.owner->drain(5000));
    QCOMPARE(f.stored(), QStringList{"before"});

    if (whole_folder)
        QVERIFY(QDir(f.folder).removeRecursively());
    else
        QVERIFY(QFile::remove(f.store.path()));
    f.append("after one");
    f.append("after two");
    QVERIFY(f.owner->drain(5000));
    QCOMPARE(f.stored(), QStringList({"after one", "after two"}));
    QVERIFY(QTest::qWaitFor([&] { return f.reports.stored.size() == 3; }, 5000));
    QVERIFY(f.reports.failed.empty()); // made again on the spot, not a failure
}

void TestStoreOwner::texts_of_an_ended_instance_go_first_data()
{
    QTest::addColumn<QByteArray>("left_behind");
    QTest::addColumn<QStringList>("recovered");
    QTest::addColumn<bool>("damaged");
    const QByteArray one = history::PendingJournal::encode("old one");
    const QByteArray two = history::PendingJournal::encode("old two");
    QByteArray broken = history::PendingJournal::encode("broken");
    broken[14] = 'X'; // the checksum no longer fits
    QTest::newRow("whole file") << one + two << QStringList({"old one", "old two"}) << false;
    QTest::newRow("damaged between the two") << one + broken + two << QStringList({"old one", "old two"}) << true;
}

void TestStoreOwner::texts_of_an_ended_instance_go_first()
{
    QFETCH(QByteArray, left_behind);
    QFETCH(QStringList, recovered);
    QFETCH(bool, damaged);
    QTemporaryDir dir;
    const QString folder = dir.filePath("database");
    make_store(folder, {"stored earlier"});
    const QString orphan = folder + "/clipboard.db.pending-99999-0badf00d";
    {
        QFile file(orphan);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(left_behind);
    }

    ScriptedWriter writer{history::HistoryStore(folder)};
    writer.fail_with(SQLITE_FULL, "database or disk is full");
    {
        StoreOwner owner(history::HistoryStore(folder), quick_timing(), writer.writer());
        sqlite::Error error;
        QVERIFY(owner.open(&error));
        QStringList problems;
        QCOMPARE(owner.take_over_pending(&problems), recovered.size());
        QCOMPARE(problems.size(), damaged ? 1 : 0);
        QVERIFY(append_and_wait(owner, "captured now").key);
        QCOMPARE(owner.pending_count(), recovered.size() + 1);
        QVERIFY(QTest::qWaitFor([&] { return writer.attempts().size() >= 2; }, 5000));
        QCOMPARE(QString::fromUtf8(writer.attempts().front().text), recovered.first());
        if (damaged) {
            QVERIFY2(problems.first().contains(QDir::toNativeSeparators(orphan))
                         && problems.first().contains("damaged"),
                     qPrintable(problems.first()));
            QVERIFY(!QFile::exists(orphan));
            const QStringList aside = QDir(folder).entryList({"clipboard.db.pending-99999-0badf00d.damaged-*"});
            QCOMPARE(aside.size(), 1);
            QFile kept(folder + "/" + aside.first());
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), left_behind); // set aside as it was found
        }
        // The owner ends while writes still fail: the texts stay in a file the next start takes.
    }

    StoreOwner owner(history::HistoryStore(folder), quick_timing());
    sqlite::Error error;
    QVERIFY(owner.open(&error));
    QStringList problems;
    QCOMPARE(owner.take_over_pending(&problems), recovered.size() + 1);
    QVERIFY(problems.isEmpty());
    QVERIFY(owner.drain(5000));
    QCOMPARE(read_store(folder), QStringList{"stored earlier"} + recovered + QStringList{"captured now"});
    QVERIFY(!QFile::exists(orphan));
}

void TestStoreOwner::announced_in_capture_order_once_in_the_journal_data()
{
    // Texts of a few characters are through at once; those of megabytes take the capture thread a
    // while: a later small one must still wait for them.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QStringList>("expected");
    const QString large = QString(6000000, 'L');
    const QString over = QString(1500000, QChar(0xE9)); // 3 MB in UTF-8: refused once converted
    QTest::newRow("large first") << QStringList({large, "small one", "small two"}) << qint64(1000000000)
                                 << QStringList({"journaled 0", "journaled 1", "journaled 2"});
    QTest::newRow("large between small ones")
        << QStringList({"small one", large, "small two", large + "2"}) << qint64(1000000000)
        << QStringList({"journaled 0", "journaled 1", "journaled 2", "journaled 3"});
    QTest::newRow("refused ones among them")
        << QStringList({over, "small one", QString(2000001, 'x'), large.left(1000000), "small two"}) << qint64(2000000)
        << QStringList({"refused 0", "journaled 1", "refused 2", "journaled 3", "journaled 4"});
}

void TestStoreOwner::announced_in_capture_order_once_in_the_journal()
{
    QFETCH(QStringList, texts);
    QFETCH(qint64, limit);
    QFETCH(QStringList, expected);
    StoreOwner::Timing timing = quick_timing();
    timing.max_text_bytes = limit;
    Fixture f(timing);

    Announcements answers;
    QStringList journal_at_announcement;
    int queued_at_announcement = 0;
    for (int n = 0; n < texts.size(); ++n) {
        answers.append(*f.owner, texts[n], n, [&, n](Key key) {
            // The text is in the journal, and its write is not queued yet.
            journal_at_announcement = journal_texts(f.journal_bytes());
            QVERIFY2(journal_at_announcement.contains(texts[n]), qPrintable(QString("text %1").arg(n)));
            queued_at_announcement += f.owner->pending_text(key) ? 1 : 0;
        });
    }
    QCOMPARE(f.owner->pending_count(), texts.size());
    QVERIFY(answers.order.empty()); // nothing before the event loop turns
    QVERIFY(QTest::qWaitFor([&] { return answers.order.size() == std::size_t(texts.size()); }, 20000));
    QCOMPARE(answers.during_append, 0);
    QCOMPARE(QStringList(answers.order.begin(), answers.order.end()), expected);
    QCOMPARE(queued_at_announcement, 0);
    for (std::size_t i = 1; i < answers.keys.size(); ++i)
        QVERIFY(answers.keys[i] < answers.keys[i - 1]); // given in capture order

    QVERIFY(f.owner->drain(20000));
    QStringList kept;
    for (int n = 0; n < texts.size(); ++n) {
        if (expected[n].startsWith("journaled"))
            kept << texts[n];
    }
    QCOMPARE(f.stored(), kept);
    QCOMPARE(f.owner->pending_count(), 0);
}

void TestStoreOwner::drain_covers_captures_on_their_way()
{
    // An ending that cannot run the event loop any more: the captures still being converted are
    // stored all the same, in order, and announced only if the event loop turns again.
    StoreOwner::Timing timing = quick_timing();
    timing.max_text_bytes = 7000000;
    Fixture f(timing);
    // The third is refused once converted: 8 MB in UTF-8.
    const QStringList texts = {QString(6000000, 'a'), "small", QString(4000000, QChar(0xE9)), QString(3000000, 'c'),
                               "last"};
    Announcements answers;
    for (int n = 0; n < texts.size(); ++n)
        answers.append(*f.owner, texts[n], n);
    QCOMPARE(f.owner->arriving_count(), texts.size());

    QVERIFY(f.owner->drain(20000));
    QCOMPARE(f.stored(), QStringList({texts[0], texts[1], texts[3], texts[4]}));
    QVERIFY(answers.order.empty());
    QCOMPARE(f.journal_bytes(), QByteArray()); // every record retired

    // The event loop turns after all (an ending that was cancelled): the announcements come, in
    // order, with the keys the store answered for, and nothing is written twice.
    QVERIFY(QTest::qWaitFor([&] { return answers.order.size() == std::size_t(texts.size()); }, 10000));
    QCOMPARE(QStringList(answers.order.begin(), answers.order.end()),
             QStringList({"journaled 0", "journaled 1", "refused 2", "journaled 3", "journaled 4"}));
    QVERIFY(QTest::qWaitFor([&] { return f.reports.stored.size() == 4; }, 5000));
    std::vector<Key> stored_keys;
    for (const auto &stored : f.reports.stored)
        stored_keys.push_back(stored.first);
    QCOMPARE(stored_keys, answers.keys);
    QCOMPARE(f.owner->pending_count(), 0);
    QTest::qWait(50);
    QCOMPARE(f.stored(), QStringList({texts[0], texts[1], texts[3], texts[4]}));
    QCOMPARE(int(f.writer.attempts().size()), 4);
}

void TestStoreOwner::captures_on_their_way_reach_the_journal_at_an_end()
{
    // The owner goes while texts are still being converted and the store cannot be written: they
    // reach the journal first, and the next start stores them in order.
    Fixture f;
    f.writer.fail_with(SQLITE_BUSY, "database is locked");
    const QStringList texts = {QString(6000000, 'a'), "small", QString(3000000, 'c')};
    Announcements answers;
    for (int n = 0; n < texts.size(); ++n)
        answers.append(*f.owner, texts[n], n);
    f.owner.reset();
    QVERIFY(answers.order.empty());
    QCOMPARE(journal_texts(f.journal_bytes()), texts);

    f.writer.succeed();
    f.start();
    QCOMPARE(f.recovered, texts.size());
    QVERIFY(f.owner->drain(20000));
    QCOMPARE(f.stored(), texts);
}

QTEST_GUILESS_MAIN(TestStoreOwner)
#include "test_store_owner.moc"
