#include "common/locked_file.h"
#include "common/log.h"
#include "common/private_files.h"
#include "support/file_modes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using files::Narrowing;

Q_DECLARE_METATYPE(Narrowing::Result)

class TestPrivateFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void made_for_the_owner_alone_data();
    void made_for_the_owner_alone();
    void nothing_is_made_or_written_through_a_link_data();
    void nothing_is_made_or_written_through_a_link();
    void narrowing_data();
    void narrowing();
    void another_users_file_is_left_alone();

private:
    mode_t m_umask = 022;
};

void TestPrivateFiles::init()
{
    m_umask = ::umask(022);
}

void TestPrivateFiles::cleanup()
{
    ::umask(m_umask);
    logging::close();
}

void TestPrivateFiles::made_for_the_owner_alone_data()
{
    QTest::addColumn<int>("mask");
    QTest::newRow("umask 022") << 022;
    QTest::newRow("umask 077") << 077;
    QTest::newRow("umask 000") << 0;
    // Even a umask that takes the owner's own rights leaves them usable.
    QTest::newRow("umask 277") << 0277;
}

void TestPrivateFiles::made_for_the_owner_alone()
{
    QFETCH(int, mask);
    QTemporaryDir dir;
    ::umask(mode_t(mask));

    const QString folder = dir.filePath("database");
    QString error;
    QVERIFY2(files::make_private_folder(folder, &error), qPrintable(error));
    QCOMPARE(mode_of(folder), 0700);
    // Made meanwhile by someone else: nothing to do.
    QVERIFY(files::make_private_folder(folder, &error));

    const QString store = folder + "/clipboard.db";
    QCOMPARE(files::make_private_file(store, &error), files::Made::Created);
    QCOMPARE(mode_of(store), 0600);
    QCOMPARE(QFileInfo(store).size(), qint64(0));
    write_file(store, "kept", 0640);
    QCOMPARE(files::make_private_file(store, &error), files::Made::Existing);
    QCOMPARE(read_file(store), QByteArray("kept"));
    QCOMPARE(mode_of(store), 0640); // narrowing is a step of its own, at start

    files::LockedFile pending;
    QCOMPARE(pending.open(folder + "/clipboard.db.pending-1-1", true, &error), files::LockedFile::Open::Held);
    QCOMPARE(mode_of(folder + "/clipboard.db.pending-1-1"), 0600);
    // A file that is there is taken as it is (the lock file of show requests outlives each
    // instance), and keeps what it holds.
    pending.close();
    files::LockedFile again;
    QCOMPARE(again.open(store, true, &error), files::LockedFile::Open::Held);
    QCOMPARE(read_file(store), QByteArray("kept"));

    QCOMPARE(files::make_private_file(dir.filePath("missing/clipboard.db"), &error), files::Made::Failed);
    QCOMPARE(error, QString::fromLocal8Bit(std::strerror(ENOENT)));
}

void TestPrivateFiles::nothing_is_made_or_written_through_a_link_data()
{
    QTest::addColumn<bool>("dangling");
    QTest::newRow("link to nothing") << true;
    QTest::newRow("link to a file") << false;
}

void TestPrivateFiles::nothing_is_made_or_written_through_a_link()
{
    QFETCH(bool, dangling);
    QTemporaryDir mine;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("precious");
    // Shorter than a record's header: a file of pending texts like it would be emptied.
    if (!dangling)
        write_file(target, "precious", 0644);
    const auto unchanged = [&] {
        if (dangling) {
            QVERIFY(!QFileInfo::exists(target));
        } else {
            QCOMPARE(read_file(target), QByteArray("precious"));
            QCOMPARE(mode_of(target), 0644);
        }
    };
    const auto plant = [&](const QString &name) {
        const QString link = mine.filePath(name);
        return QFile::link(target, link) ? link : QString();
    };

    QString error;
    const QString store = plant("clipboard.db");
    QVERIFY(files::is_link(store));
    QCOMPARE(files::make_private_file(store, &error), dangling ? files::Made::DanglingLink : files::Made::Existing);
    unchanged();

    const QString pending = plant("clipboard.db.pending-1-1");
    QVERIFY(files::is_link(pending));
    files::LockedFile made;
    QCOMPARE(made.open(pending, true, &error), files::LockedFile::Open::Failed);
    files::LockedFile taken;
    QVERIFY(taken.open(pending, false, &error) != files::LockedFile::Open::Held);
    unchanged();

    const QString log = plant("norlak-sp.log");
    QVERIFY(files::is_link(log));
    QVERIFY(!logging::configure(log));
    logging::info("a record that must not land anywhere");
    unchanged();
    QVERIFY(files::is_link(log));
    QVERIFY(files::is_link(pending));
    QVERIFY(!files::is_link(mine.path()));
}

void TestPrivateFiles::narrowing_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("link");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<Narrowing::Result>("result");
    QTest::addColumn<int>("after");

    using R = Narrowing::Result;
    QTest::newRow("file readable by all") << false << 0644 << false << false << R::Narrowed << 0600;
    QTest::newRow("file writable by the group") << false << 0620 << false << false << R::Narrowed << 0600;
    QTest::newRow("read-only file stays read-only") << false << 0444 << false << false << R::Narrowed << 0400;
    QTest::newRow("private file") << false << 0600 << false << false << R::Private << 0600;
    QTest::newRow("folder") << true << 0755 << false << false << R::Narrowed << 0700;
    QTest::newRow("private folder") << true << 0700 << false << false << R::Private << 0700;
    QTest::newRow("link not followed") << false << 0644 << true << false << R::Link << 0644;
    QTest::newRow("link followed") << false << 0644 << true << true << R::Narrowed << 0600;
}

void TestPrivateFiles::narrowing()
{
    QFETCH(bool, folder);
    QFETCH(int, mode);
    QFETCH(bool, link);
    QFETCH(bool, follow);
    QFETCH(Narrowing::Result, result);
    QFETCH(int, after);

    QTemporaryDir dir;
    const QString target = dir.filePath("target");
    if (folder)
        QVERIFY(QDir().mkdir(target));
    else
        write_file(target, "bytes", 0600);
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(mode)), 0);
    const QString path = link ? dir.filePath("link") : target;
    if (link)
        QVERIFY(QFile::link(target, path));

    // A file where a folder is asked for, or the other way round, is left as it is.
    QCOMPARE(files::narrow(target, !folder, false).result, Narrowing::Result::Other);
    QCOMPARE(mode_of(target), mode);

    const Narrowing narrowing = files::narrow(path, folder, follow);
    QCOMPARE(narrowing.result, result);
    QCOMPARE(mode_of(target), after);
    if (result != Narrowing::Result::Link) {
        QCOMPARE(int(narrowing.mode_before), mode);
        QCOMPARE(int(narrowing.mode_after), after);
        QCOMPARE(narrowing.owner, unsigned(::geteuid()));
    }
    if (!folder)
        QCOMPARE(read_file(target), QByteArray("bytes"));
    QCOMPARE(files::narrow(dir.filePath("nothing"), folder, follow).result, Narrowing::Result::Missing);
}

void TestPrivateFiles::another_users_file_is_left_alone()
{
    if (::geteuid() != 0)
        QSKIP("only root can give a file to another user");
    QTemporaryDir dir;
    const QString path = dir.filePath("clipboard.db");
    write_file(path, "theirs", 0644);
    QCOMPARE(::chown(QFile::encodeName(path).constData(), 4321, 4321), 0);

    const Narrowing narrowing = files::narrow(path, false, false);
    QCOMPARE(narrowing.result, Narrowing::Result::Foreign);
    QCOMPARE(narrowing.owner, 4321u);
    QCOMPARE(int(narrowing.mode_before), 0644);
    QCOMPARE(mode_of(path), 0644);
    QCOMPARE(read_file(path), QByteArray("theirs"));
}

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "test_private_files.moc"
