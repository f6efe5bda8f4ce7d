#include "update/file_tree.h"
#include "update/zip_builder.h"
#include "update/zip_extract.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using Tree = FileTree;
using Members = QList<ZipMember>;
Q_DECLARE_METATYPE(Members)

class TestZipExtract : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void unpacks_into_the_folder_data();
    void unpacks_into_the_folder();
    void keeps_the_run_permission_of_unix_members();
    void member_relative_path_data();
    void member_relative_path();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestZipExtract::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestZipExtract::unpacks_into_the_folder_data()
{
    QTest::addColumn<QString>("archive_kind"); // "zip", "raw" (the bytes of `raw`), "none"
    QTest::addColumn<Members>("members");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<Tree>("before");   // in the update folder before unpacking
    QTest::addColumn<Tree>("expected"); // the whole sandbox afterwards (the folder is update/)
    QTest::addColumn<QString>("error"); // part of the expected description; empty: success

    const Tree nothing;
    QTest::newRow("nested folders and folder members")
        << "zip"
        << Members{ZipMember::folder("top/"), ZipMember::file("top/mid/deep.txt", "deep"),
                   ZipMember::folder("top/empty/"), ZipMember::file("readme.txt", "hello")}
        << QByteArray() << nothing << Tree{{"update/", {}},           {"update/top/", {}},
                                           {"update/top/mid/", {}},   {"update/top/mid/deep.txt", "deep"},
                                           {"update/top/empty/", {}}, {"update/readme.txt", "hello"}}
        << QString();
    QTest::newRow("backslashes separate folders")
        << "zip" << Members{ZipMember::file("win\\sub\\file.txt", "w"), ZipMember::folder("win\\hollow\\")}
        << QByteArray() << nothing
        << Tree{{"update/", {}},
                {"update/win/", {}},
                {"update/win/sub/", {}},
                {"update/win/sub/file.txt", "w"},
                {"update/win/hollow/", {}}}
        << QString();
    QTest::newRow("two-dot components are dropped")
        << "zip"
        << Members{ZipMember::file("../x.txt", "x"), ZipMember::file("a/../../b.txt", "b"),
                   ZipMember::file("..\\..\\c.txt", "c")}
        << QByteArray() << nothing
        << Tree{{"update/", {}},
                {"update/x.txt", "x"},
                {"update/a/", {}},
                {"update/a/b.txt", "b"},
                {"update/c.txt", "c"}}
        << QString();
    QTest::newRow("leading separators, drives and shares are dropped")
        << "zip"
        << Members{ZipMember::file("/abs.txt", "abs"), ZipMember::file("C:\\drive.txt", "drive"),
                   ZipMember::file("D:relative.txt", "rel"), ZipMember::file("\\\\server\\share\\shared.txt", "share"),
                   ZipMember::file("//host/vol/dir/deeper.txt", "deeper")}
        << QByteArray() << nothing
        << Tree{{"update/", {}},
                {"update/abs.txt", "abs"},
                {"update/drive.txt", "drive"},
                {"update/relative.txt", "rel"},
                {"update/shared.txt", "share"},
                {"update/dir/", {}},
                {"update/dir/deeper.txt", "deeper"}}
        << QString();
    {
        ZipMember utf8 = ZipMember::file("utf8-caf\xc3\xa9.txt", "u");
        utf8.utf8_flag = true;
        QTest::newRow("names by their flag: code page 437 or UTF-8")
            << "zip"
            << Members{ZipMember::file("cp437-caf\x82.txt", "c"), utf8,
                       // UTF-8 bytes without the flag are still code page 437.
                       ZipMember::file("raw-\xc3\xa9.txt", "r")}
            << QByteArray() << nothing
            << Tree{{"update/", {}},
                    {QString::fromUtf8("update/cp437-caf\xc3\xa9.txt"), "c"},
                    {QString::fromUtf8("update/utf8-caf\xc3\xa9.txt"), "u"},
                    {QString::fromUtf8("update/raw-\xe2\x94\x9c\xe2\x8c\x90.txt"), "r"}}
            << QString();
    }
    QTest::newRow("files replace what is there; the last member of a name wins")
        << "zip"
        << Members{ZipMember::file("app", "first"), ZipMember::file("keep/me.txt", "new"),
                   ZipMember::file("app", "second")}
        << QByteArray() << Tree{{"keep/me.txt", "old"}, {"other.txt", "untouched"}}
        << Tree{{"update/", {}},
                {"update/app", "second"},
                {"update/keep/", {}},
                {"update/keep/me.txt", "new"},
                {"update/other.txt", "untouched"}}
        << QString();
    {
        ZipMember bad = ZipMember::file("bad.bin", "damaged content");
        bad.bad_crc = true;
        QTest::newRow("bad CRC stops at that member, earlier members stay")
            << "zip" << Members{ZipMember::file("before.txt", "ok"), bad, ZipMember::file("after.txt", "never")}
            << QByteArray() << Tree{{"bad.bin", "previous"}}
            << Tree{{"update/", {}}, {"update/before.txt", "ok"}, {"update/bad.bin", "previous"}}
            << QString("\"bad.bin\" is damaged");
    }
    {
        ZipMember secret = ZipMember::file("secret.txt", "s");
        secret.encrypted = true;
        QTest::newRow("encrypted member is refused")
            << "zip" << Members{secret, ZipMember::file("after.txt", "never")} << QByteArray() << nothing
            << Tree{{"update/", {}}} << QString("\"secret.txt\" is encrypted");
    }
    QTest::newRow("not a ZIP archive") << "raw" << Members{} << QByteArray("PK but not really a zip archive") << nothing
                                       << Tree{} << QString("cannot be read as a ZIP archive");
    QTest::newRow("empty file") << "raw" << Members{} << QByteArray("") << nothing << Tree{}
                                << QString("cannot be read as a ZIP archive");
    QTest::newRow("no archive") << "none" << Members{} << QByteArray() << nothing << Tree{}
                                << QString("cannot be read as a ZIP archive");
}

void TestZipExtract::unpacks_into_the_folder()
{
    QFETCH(QString, archive_kind);
    QFETCH(Members, members);
    QFETCH(QByteArray, raw);
    QFETCH(Tree, before);
    QFETCH(Tree, expected);
    QFETCH(QString, error);

    // The archive lies outside the sandbox, so that the sandbox shows everything written.
    const QString archive = m_dir->filePath("archive.zip");
    const QString sandbox = m_dir->filePath("sandbox");
    const QString folder = sandbox + "/update";
    QVERIFY(QDir().mkpath(sandbox));
    if (archive_kind != "none") {
        QFile file(archive);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(archive_kind == "zip" ? build_zip(members) : raw);
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QVERIFY(write_file(folder + '/' + it.key(), it.value()));
    }

    QString description;
    const bool ok = update::extract_zip(archive, folder, &description);
    if (error.isEmpty()) {
        QVERIFY2(ok, qPrintable(description));
    } else {
        QVERIFY(!ok);
        QVERIFY2(description.contains(error), qPrintable(description));
    }
    QCOMPARE(read_tree(sandbox), expected);
}

void TestZipExtract::keeps_the_run_permission_of_unix_members()
{
#if defined(Q_OS_WIN)
    QSKIP("Windows files have no run permission: a program is one by its name");
#endif
    ZipMember program = ZipMember::file("program", "#!/bin/sh\n");
    program.unix_mode = 0100755;
    ZipMember data = ZipMember::file("data", "d");
    data.unix_mode = 0100644;
    ZipMember set_id = ZipMember::file("set-id", "s");
    set_id.unix_mode = 0104755;
    const QString archive = m_dir->filePath("archive.zip");
    QVERIFY(write_file(archive, build_zip({program, data, set_id, ZipMember::file("plain", "p")})));
    const QString folder = m_dir->filePath("update");

    QString description;
    QVERIFY2(update::extract_zip(archive, folder, &description), qPrintable(description));

    QVERIFY(QFileInfo(folder + "/program").isExecutable());
    QVERIFY(!QFileInfo(folder + "/data").isExecutable());
    QVERIFY(!QFileInfo(folder + "/plain").isExecutable());
    QVERIFY(QFileInfo(folder + "/set-id").isExecutable());
    struct stat status {
    };
    QCOMPARE(::stat(QFile::encodeName(folder + "/set-id").constData(), &status), 0);
    QCOMPARE(status.st_mode & 07000, 0u); // the set-id bit is not taken over
}

void TestZipExtract::member_relative_path_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // Names that keep nothing are skipped by the unpacking.
    QTest::newRow("only parents") << "../.."
                                  << "";
    QTest::newRow("drive alone") << "C:"
                                 << "";
    QTest::newRow("share alone") << "\\\\server\\share\\"
                                 << "";
    QTest::newRow("long-path prefix") << "\\\\?\\C:\\x\\y.txt"
                                      << "x/y.txt";
    QTest::newRow("dot components") << "./a/./b"
                                    << "a/b";
    QTest::newRow("colon later in the name stays") << "a/b:c"
                                                   << "a/b:c";
    QTest::newRow("two-dot inside a name stays") << "a..b/..c"
                                                 << "a..b/..c";
}

void TestZipExtract::member_relative_path()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(update::member_relative_path(name), expected);
}

QTEST_GUILESS_MAIN(TestZipExtract)
#include "test_zip_extract.moc"
