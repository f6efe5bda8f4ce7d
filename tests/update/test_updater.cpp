#include "update/file_tree.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The update helper end to end, as a process, in a temporary folder:
//   installed/app      the installed program (its path is the first argument)
//   updates/app        the new program (the second argument)
//   work/              the helper's working directory
// The new program is a script that writes its working directory into work/started.
class TestUpdater : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void replaces_the_installed_program_data();
    void replaces_the_installed_program();
    void moves_across_file_systems();
    void shipped_helper_replaces_and_starts();

private:
    struct Result {
        int exit_code = -1;
        QByteArray out, err;
    };
    Result run_helper(const QString &helper, const QStringList &arguments);
    QString path(const QString &relative) const { return m_dir->filePath(relative); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

const QByteArray new_program = "#!/bin/sh\npwd > started\n";
const QByteArray old_program = "#!/bin/sh\necho old program\n";
const QByteArray success_output = "Application restarted successfully.\nUpdate completed successfully.\n";

bool make_runnable(const QString &file, bool runnable)
{
    return ::chmod(QFile::encodeName(file).constData(), runnable ? 0755 : 0644) == 0;
}

} // namespace

void TestUpdater::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(path("work")));
}

TestUpdater::Result TestUpdater::run_helper(const QString &helper, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(path("work"));
    process.start(helper, arguments);
    Result result;
    if (!process.waitForFinished(60000))
        return result;
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void TestUpdater::replaces_the_installed_program_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("arguments"); // relative to the temporary folder
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QString>("err");    // part of standard error; empty: nothing there
    QTest::addColumn<FileTree>("after"); // the temporary folder, without work/

    const QStringList usual{"installed/app", "updates/app"};
    QTest::newRow("replacement with backup") << "installed" << usual << 0 << success_output << ""
                                             << FileTree{{"installed/", {}},
                                                         {"installed/app", new_program},
                                                         {"installed/app.bak", old_program},
                                                         {"updates/", {}}};
    QTest::newRow("an earlier backup is replaced") << "installed,backup" << usual << 0 << success_output << ""
                                                   << FileTree{{"installed/", {}},
                                                               {"installed/app", new_program},
                                                               {"installed/app.bak", old_program},
                                                               {"updates/", {}}};
    QTest::newRow("nothing at the installed path")
        << "" << QStringList{"fresh/deep/app", "updates/app"} << 0 << success_output << ""
        << FileTree{{"fresh/", {}}, {"fresh/deep/", {}}, {"fresh/deep/app", new_program}, {"updates/", {}}};
    QTest::newRow("the new program cannot start") << "installed,not-runnable" << usual << 0
                                                  << QByteArray("Failed to restart the application: Permission denied\n"
                                                                "Update completed successfully.\n")
                                                  << ""
                                                  << FileTree{{"installed/", {}},
                                                              {"installed/app", new_program},
                                                              {"installed/app.bak", old_program},
                                                              {"updates/", {}}};
    QTest::newRow("second move fails: the backup is put back")
        << "installed,backup,no-new" << usual << 1 << QByteArray() << "was put back"
        << FileTree{{"installed/", {}}, {"installed/app", old_program}, {"updates/", {}}};
    QTest::newRow("first move fails: nothing is touched")
        << "installed,backup-is-folder" << usual << 1 << QByteArray() << "Could not move"
        << FileTree{{"installed/", {}},         {"installed/app", old_program},
                    {"installed/app.bak/", {}}, {"installed/app.bak/keep", "x"},
                    {"updates/", {}},           {"updates/app", new_program}};
    QTest::newRow("fewer than two arguments")
        << "installed" << QStringList{"installed/app"} << 2 << QByteArray() << "usage: updater"
        << FileTree{{"installed/", {}}, {"installed/app", old_program}, {"updates/", {}}, {"updates/app", new_program}};
}

void TestUpdater::replaces_the_installed_program()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, arguments);
    QFETCH(int, exit_code);
    QFETCH(QByteArray, out);
    QFETCH(QString, err);
    QFETCH(FileTree, after);

    const QStringList steps = setup.split(',', Qt::SkipEmptyParts);
    QVERIFY(QDir().mkpath(path("updates")));
    if (!steps.contains("no-new")) {
        QVERIFY(write_file(path("updates/app"), new_program));
        QVERIFY(make_runnable(path("updates/app"), !steps.contains("not-runnable")));
    }
    if (steps.contains("installed")) {
        QVERIFY(write_file(path("installed/app"), old_program));
        QVERIFY(make_runnable(path("installed/app"), true));
    }
    if (steps.contains("backup") || steps.contains("no-new"))
        QVERIFY(write_file(path("installed/app.bak"), "an older backup"));
    if (steps.contains("backup-is-folder"))
        QVERIFY(write_file(path("installed/app.bak/keep"), "x"));
    QStringList absolute;
    for (const QString &a : arguments)
        absolute << path(a);

    const Result result = run_helper(SNIPPORA_FAST_UPDATER_PATH, absolute);

    QCOMPARE(result.exit_code, exit_code);
    QCOMPARE(result.out, out);
    if (err.isEmpty())
        QVERIFY2(result.err.isEmpty(), result.err.constData());
    else
        QVERIFY2(result.err.contains(err.toUtf8()), result.err.constData());
    if (out.startsWith("Application restarted")) {
        // Started without being waited for, in the helper's working directory.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path("work/started")).size() > 0, 20000);
        QFile started(path("work/started"));
        QVERIFY(started.open(QIODevice::ReadOnly));
        QCOMPARE(started.readAll().trimmed(), QFileInfo(path("work")).canonicalFilePath().toUtf8());
    } else {
        QVERIFY(!QFile::exists(path("work/started")));
    }
    FileTree tree = read_tree(m_dir->path());
    for (const QString &key : tree.keys()) {
        if (key.startsWith("work/"))
            tree.remove(key);
    }
    QCOMPARE(tree, after);
}

void TestUpdater::moves_across_file_systems()
{
    // /dev/shm is a memory file system on Linux, so a rename from there cannot work.
    QTemporaryDir other(QStringLiteral("/dev/shm/snippora-updater-XXXXXX"));
    struct stat here {
    }, there{};
    if (!other.isValid() || ::stat(QFile::encodeName(m_dir->path()).constData(), &here) != 0
        || ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        QSKIP("no second file system to move across");

    const QString incoming = other.filePath("app");
    QVERIFY(write_file(incoming, new_program));
    QVERIFY(make_runnable(incoming, true));
    QVERIFY(write_file(path("installed/app"), old_program));

    const Result result = run_helper(SNIPPORA_FAST_UPDATER_PATH, {path("installed/app"), incoming});

    QCOMPARE(result.exit_code, 0);
    QCOMPARE(result.out, success_output);
    QVERIFY(!QFile::exists(incoming));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("work/started")), 20000);
    QCOMPARE(read_tree(path("installed")), FileTree({{"app", new_program}, {"app.bak", old_program}}));
}

void TestUpdater::shipped_helper_replaces_and_starts()
{
    // The helper that the program carries, with its real waits (about seven seconds).
    QVERIFY(write_file(path("updates/app"), new_program));
    QVERIFY(make_runnable(path("updates/app"), true));
    QVERIFY(write_file(path("installed/app"), old_program));

    const Result result = run_helper(SNIPPORA_UPDATER_PATH, {path("installed/app"), path("updates/app")});

    QCOMPARE(result.exit_code, 0);
    QCOMPARE(result.out, success_output);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("work/started")), 20000);
    QCOMPARE(read_tree(path("installed")), FileTree({{"app", new_program}, {"app.bak", old_program}}));
}

QTEST_GUILESS_MAIN(TestUpdater)
#include "test_updater.moc"
