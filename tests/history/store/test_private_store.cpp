#include "history/store/history_store.h"
#include "history/store/pending_journal.h"
#include "history/store/store_owner.h"
#include "support/capture.h"
#include "support/file_modes.h"
#include "support/store_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>

#include <sys/stat.h>
#include <unistd.h>

using history::HistoryStore;
using history::PendingJournal;
using history::StoreOwner;

// The history's folder and files on POSIX: made for their owner alone whatever the umask,
// narrowed at start when they are not, and never made or written through a link someone planted.
class TestPrivateStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void store_and_files_beside_it_are_private_data();
    void store_and_files_beside_it_are_private();
    void wider_rights_are_narrowed_at_start();
    void another_users_store_is_left_alone();
    void planted_pending_link_is_left_alone_data();
    void planted_pending_link_is_left_alone();
    void damaged_file_is_never_set_aside_through_a_link();
    void store_that_is_a_link();
    void engine_refuses_links_beside_the_store_data();
    void engine_refuses_links_beside_the_store();

private:
    mode_t m_umask = 022;
};

namespace {

const QString kStore = QStringLiteral("clipboard.db");

} // namespace

void TestPrivateStore::init()
{
    m_umask = ::umask(022);
}

void TestPrivateStore::cleanup()
{
    ::umask(m_umask);
}

void TestPrivateStore::store_and_files_beside_it_are_private_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QString>("journal_mode");
    QTest::addColumn<QStringList>("side_files");

    const QStringList rollback{"-journal"};
    const QStringList wal{"-wal", "-shm"};
    QTest::newRow("umask 022, rollback journal") << 022 << "DELETE" << rollback;
    QTest::newRow("umask 077, rollback journal") << 077 << "DELETE" << rollback;
    QTest::newRow("umask 022, write-ahead log") << 022 << "WAL" << wal;
    QTest::newRow("umask 077, write-ahead log") << 077 << "WAL" << wal;
}

void TestPrivateStore::store_and_files_beside_it_are_private()
{
    QFETCH(int, mask);
    QFETCH(QString, journal_mode);
    QFETCH(QStringList, side_files);
    ::umask(mode_t(mask));
    QTemporaryDir home;
    QCOMPARE(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
    const QString folder = home.filePath("database");
    const QString store = folder + "/" + kStore;

    ChannelCapture capture;
    StoreOwner owner{HistoryStore(folder)};
    sqlite::Error error;
    QVERIFY2(owner.open(&error), qPrintable(error.message));
    QStringList problems;
    QCOMPARE(owner.take_over_pending(&problems), 0);
    QCOMPARE(problems, QStringList());
    QCOMPARE(capture.log, QStringList()); // nothing was open to others: nothing to say

    QCOMPARE(mode_of(folder), 0700);
    QCOMPARE(mode_of(store), 0600);
    const QStringList pending = QDir(folder).entryList({kStore + ".pending-*"}, QDir::Files);
    QCOMPARE(pending.size(), 1);
    QCOMPARE(mode_of(folder + "/" + pending[0]), 0600);

    // The engine's own files beside the store, while a write is under way on a connection that
    // holds its transaction open.
    SQLite::Database db(store.toStdString(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA journal_mode=" + journal_mode.toStdString());
    db.exec("BEGIN IMMEDIATE");
    db.exec("INSERT INTO clipboard (text) VALUES ('" + QByteArray(5000, 'x').toStdString() + "')");
    for (const QString &suffix : side_files) {
        QVERIFY2(QFileInfo::exists(store + suffix), qPrintable(suffix));
        QCOMPARE(mode_of(store + suffix), 0600);
    }
    db.exec("COMMIT");
}

void TestPrivateStore::wider_rights_are_narrowed_at_start()
{
    QTemporaryDir home;
    const QString folder = home.filePath("database");
    make_store(folder, {"one"});
    const QString store = folder + "/" + kStore;
    // As an earlier version left them: the folder and the store as the umask gave them.
    const QString journal = store + "-journal"; // an empty journal, left by a crash
    const QString damaged = store + ".pending-7-0000beef.damaged-20250101-120000";
    write_file(journal, QByteArray(), 0644);
    write_file(damaged, "kept for a look", 0664);
    QCOMPARE(::chmod(QFile::encodeName(store).constData(), 0644), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // A link beside the store is not followed: what it points to keeps its rights.
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("theirs");
    write_file(target, "theirs", 0644);
    const QString link = store + ".pending-8-0000f00d.damaged-20250101-120000";
    QVERIFY(QFile::link(target, link));

    {
        ChannelCapture capture;
        StoreOwner owner{HistoryStore(folder)};
        sqlite::Error error;
        QVERIFY2(owner.open(&error), qPrintable(error.message));
        const auto record = [](const QString &what, const QString &path, int before, int after) {
            return QString("The history's %1 \"%2\" was open to other users (mode %3); it is now %4.")
                .arg(what, path, mode_text(before), mode_text(after));
        };
        QCOMPARE(capture.log,
                 QStringList({record("folder", folder, 0755, 0700), record("file", store, 0644, 0600),
                              record("file", journal, 0644, 0600), record("file", damaged, 0664, 0600)}));
    }
    QCOMPARE(mode_of(folder), 0700);
    QCOMPARE(mode_of(store), 0600);
    QCOMPARE(mode_of(journal), 0600);
    QCOMPARE(mode_of(damaged), 0600);
    QCOMPARE(read_file(damaged), QByteArray("kept for a look"));
    QCOMPARE(mode_of(target), 0644);
    QCOMPARE(read_store(folder), QStringList{"one"});

    // The next start finds nothing to say.
    ChannelCapture capture;
    StoreOwner owner{HistoryStore(folder)};
    sqlite::Error error;
    QVERIFY(owner.open(&error));
    QCOMPARE(capture.log, QStringList());
}

void TestPrivateStore::another_users_store_is_left_alone()
{
    if (::geteuid() != 0)
        QSKIP("only root can give a file to another user");
    QTemporaryDir home;
    const QString folder = home.filePath("database");
    make_store(folder, {"one"});
    const QString store = folder + "/" + kStore;
    QCOMPARE(::chmod(QFile::encodeName(store).constData(), 0644), 0);
    QCOMPARE(::chown(QFile::encodeName(store).constData(), 4321, 4321), 0);

    ChannelCapture capture;
    StoreOwner owner{HistoryStore(folder)};
    sqlite::Error error;
    QVERIFY2(owner.open(&error), qPrintable(error.message));
    QCOMPARE(capture.log,
             QStringList{QString("The history's file \"%1\" belongs to another user (uid 4321) and is "
                                 "open to others (mode 0644); it was left as it is.")
                             .arg(store)});
    QCOMPARE(mode_of(store), 0644);
    struct stat info {
    };
    QCOMPARE(::stat(QFile::encodeName(store).constData(), &info), 0);
    QCOMPARE(unsigned(info.st_uid), 4321u);
}

void TestPrivateStore::planted_pending_link_is_left_alone_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Each of these reads as a file of pending texts with nothing left to store, which is emptied.
    QTest::newRow("shorter than a record's header") << QByteArray("root:x:0:0");
    QTest::newRow("all zeros") << QByteArray(64, '\0');
    QTest::newRow("starting with a record") << PendingJournal::encode("planted") + QByteArray("and more");
}

void TestPrivateStore::planted_pending_link_is_left_alone()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir home;
    const QString folder = home.filePath("database");
    make_store(folder, {});
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("precious");
    write_file(target, bytes, 0640);
    const QString link = folder + "/" + kStore + ".pending-999-0badf00d";
    QVERIFY(QFile::link(target, link));

    ChannelCapture capture;
    StoreOwner owner{HistoryStore(folder)};
    sqlite::Error error;
    QVERIFY2(owner.open(&error), qPrintable(error.message));
    QStringList problems;
    QCOMPARE(owner.take_over_pending(&problems), 0);
    QCOMPARE(read_file(target), bytes);
    QCOMPARE(mode_of(target), 0640);
    QCOMPARE(problems,
             QStringList{QString("%1 is a symbolic link, not a file of pending texts; it was left alone").arg(link)});
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QCOMPARE(read_store(folder), QStringList());
}

void TestPrivateStore::damaged_file_is_never_set_aside_through_a_link()
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString path = dir.filePath(kStore + ".pending-77-0000beef");
    QByteArray broken = PendingJournal::encode("broken");
    broken[12] = 'B';
    const QByteArray bytes = PendingJournal::encode("before") + broken + PendingJournal::encode("after");
    write_file(path, bytes, 0600);
    // Links to nothing under the names the damaged file could be set aside as, for this second
    // and the next two (the run may cross a second).
    const QDateTime now = QDateTime::currentDateTime();
    QStringList links, targets;
    for (int s = 0; s < 3; ++s) {
        links << path + ".damaged-" + now.addSecs(s).toString("yyyyMMdd-HHmmss");
        targets << elsewhere.filePath(QString("target-%1").arg(s));
        QVERIFY(QFile::link(targets.last(), links.last()));
    }

    std::vector<PendingJournal::Orphan> orphans = PendingJournal::take_orphans(dir.path(), kStore);
    QCOMPARE(orphans.size(), std::size_t(1));
    QCOMPARE(orphans[0].texts.size(), std::size_t(2));
    for (int s = 0; s < 3; ++s) {
        QCOMPARE(QFileInfo(links[s]).symLinkTarget(), targets[s]);
        QVERIFY(!QFileInfo::exists(targets[s]));
    }
    QVERIFY(!QFileInfo::exists(path));
    QString kept;
    for (const QString &name :
         QDir(dir.path()).entryList({kStore + ".pending-77-0000beef.damaged-*"}, QDir::Files | QDir::System)) {
        if (!links.contains(dir.filePath(name)))
            kept = dir.filePath(name);
    }
    QVERIFY(!kept.isEmpty());
    QVERIFY(!QFileInfo(kept).isSymLink());
    QCOMPARE(read_file(kept), bytes);
    QVERIFY2(orphans[0].problem.contains(QDir::toNativeSeparators(kept)), qPrintable(orphans[0].problem));
}

void TestPrivateStore::store_that_is_a_link()
{
    QTemporaryDir home;
    const QString folder = home.filePath("database");
    QVERIFY(QDir().mkdir(folder));
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("history/clipboard.db");
    const QString link = folder + "/" + kStore;
    QVERIFY(QFile::link(target, link));

    // To nothing: refused, and nothing is made where it points.
    {
        StoreOwner owner{HistoryStore(folder)};
        sqlite::Error error;
        QVERIFY(!owner.open(&error));
        QCOMPARE(error.code, 0);
        QCOMPARE(error.message,
                 QString("the history's file %1 is a symbolic link to %2, which does not exist; no "
                         "file is made through a link")
                     .arg(link, target));
        QVERIFY(!HistoryStore(folder).save_text("not through a link", nullptr, &error));
        QCOMPARE(error.message.left(30), QString("the history's file %1").arg(link).left(30));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!QFileInfo::exists(elsewhere.filePath("history")));
    }

    // To a store the person keeps elsewhere: used as it is, and narrowed like the store.
    make_store(elsewhere.filePath("history"), {"kept elsewhere"});
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    ChannelCapture capture;
    StoreOwner owner{HistoryStore(folder)};
    sqlite::Error error;
    QVERIFY2(owner.open(&error), qPrintable(error.message));
    QCOMPARE(capture.log,
             QStringList{
                 QString("The history's file \"%1\" was open to other users (mode 0644); it is now 0600.").arg(link)});
    QVERIFY(HistoryStore(folder).save_text("through the person's link", nullptr, &error));
    QCOMPARE(read_store(elsewhere.filePath("history")), QStringList({"kept elsewhere", "through the person's link"}));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(mode_of(target), 0600);
}

void TestPrivateStore::engine_refuses_links_beside_the_store_data()
{
    QTest::addColumn<QString>("journal_mode");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("rollback journal") << "DELETE"
                                      << "-journal";
    QTest::newRow("write-ahead log") << "DELETE"
                                     << "-wal";
    QTest::newRow("write-ahead log of a store in that mode") << "WAL"
                                                             << "-wal";
    QTest::newRow("shared memory of the log") << "WAL"
                                              << "-shm";
}

void TestPrivateStore::engine_refuses_links_beside_the_store()
{
    QFETCH(QString, journal_mode);
    QFETCH(QString, suffix);
    QTemporaryDir home;
    const QString folder = home.filePath("database");
    make_store(folder, {"one"});
    const QString store = folder + "/" + kStore;
    write_elsewhere(store, qPrintable("PRAGMA journal_mode=" + journal_mode));
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("theirs");
    const QByteArray bytes = QByteArray("theirs ") + QByteArray(5000, 'x');
    write_file(target, bytes, 0644);
    QVERIFY(QFile::link(target, store + suffix));

    // The engine opens its own files without following links: the store cannot be used while
    // one stands there (the start reports it as a database error), and what the link points to
    // is neither read as a journal nor written.
    sqlite::Error error;
    StoreOwner owner{HistoryStore(folder)};
    QVERIFY(!owner.open(&error));
    QCOMPARE(error.message, QString("unable to open database file"));
    QVERIFY(!HistoryStore(folder).save_text("two", nullptr, &error));
    QCOMPARE(error.message, QString("unable to open database file"));
    QCOMPARE(read_file(target), bytes);
    QCOMPARE(mode_of(target), 0644);
    QVERIFY(QFileInfo(store + suffix).isSymLink());
}

QTEST_GUILESS_MAIN(TestPrivateStore)
#include "test_private_store.moc"
