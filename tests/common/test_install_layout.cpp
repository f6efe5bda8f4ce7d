#include "common/install_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QTest>

using platform::Platform;

Q_DECLARE_METATYPE(platform::Platform)

class TestInstallLayout : public QObject
{
    Q_OBJECT

private slots:
    void data_folder_data();
    void data_folder();
    void build_folder_holds_the_icon_where_the_rule_looks();
};

void TestInstallLayout::data_folder_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("exe_dir");
    QTest::addColumn<QString>("expected");

    const Platform unix_like = Platform::Posix;
    QTest::newRow("installed under /usr") << unix_like << "/usr/bin"
                                          << "/usr/share/snippora";
    QTest::newRow("installed under /usr/local") << unix_like << "/usr/local/bin"
                                                << "/usr/local/share/snippora";
    QTest::newRow("temporary prefix, trailing separator") << unix_like << "/tmp/stage/opt/snippora/bin/"
                                                          << "/tmp/stage/opt/snippora/share/snippora";
    QTest::newRow("build folder") << unix_like << "/work/project/build/bin"
                                  << "/work/project/build/share/snippora";
    QTest::newRow("bin at the root") << unix_like << "/bin"
                                     << "/share/snippora";
    QTest::newRow("dot segments") << unix_like << "/usr/lib/../bin/."
                                  << "/usr/share/snippora";
    QTest::newRow("unpacked archive") << unix_like << "/home/user/Snippora"
                                      << "/home/user/Snippora";
    QTest::newRow("name only ends in bin") << unix_like << "/opt/cabin"
                                           << "/opt/cabin";
    QTest::newRow("bin higher up") << unix_like << "/opt/bin/snippora"
                                   << "/opt/bin/snippora";
    QTest::newRow("names are case-sensitive") << unix_like << "/usr/BIN"
                                              << "/usr/BIN";
#if !defined(Q_OS_WIN)
    // (Qt's own path functions read a backslash as a separator on a Windows host, where the
    // Unix layout is never looked up.)
    QTest::newRow("backslash is part of a name") << unix_like << "/opt/a\\bin"
                                                 << "/opt/a\\bin";
#endif

    QTest::newRow("windows, beside") << Platform::Windows << "C:/Program Files/NORLAK Snippora"
                                     << "C:/Program Files/NORLAK Snippora";
    QTest::newRow("windows, native separators") << Platform::Windows << "C:\\Program Files\\NORLAK Snippora\\"
                                                << "C:/Program Files/NORLAK Snippora";
    QTest::newRow("windows, even in a bin folder") << Platform::Windows << "C:\\tools\\bin"
                                                   << "C:/tools/bin";
    QTest::newRow("windows, share path") << Platform::Windows << "\\\\server\\apps\\Snippora"
                                         << "//server/apps/Snippora";
}

void TestInstallLayout::data_folder()
{
    QFETCH(Platform, platform);
    QFETCH(QString, exe_dir);
    QFETCH(QString, expected);
    QCOMPARE(install_layout::data_folder(exe_dir, platform), expected);
}

// The test programs are built into the same folder as the program, so the rule, applied to this
// executable's folder, must reach the icon the build copied, and Qt must be able to read it.
void TestInstallLayout::build_folder_holds_the_icon_where_the_rule_looks()
{
    const QString folder = install_layout::data_folder(QCoreApplication::applicationDirPath(), platform::current);
    QImageReader reader(QDir(folder).filePath(QStringLiteral("app_icon.ico")));
    QVERIFY2(reader.canRead(), qPrintable(reader.fileName() + QStringLiteral(": ") + reader.errorString()));
    QCOMPARE(reader.format(), QByteArray("ico"));
    QVERIFY(reader.imageCount() >= 4);
}

QTEST_GUILESS_MAIN(TestInstallLayout)
#include "test_install_layout.moc"
