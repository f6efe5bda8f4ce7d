// The Windows and the POSIX forms of paths, file names and log lines, checked on any system.
#include "common/config.h"
#include "common/log.h"
#include "common/native_path.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

using platform::Platform;

Q_DECLARE_METATYPE(Platform)

class TestPlatformForms : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void folders_data();
    void folders();
    void hub_database_path_data();
    void hub_database_path();
    void this_system_uses_its_own_form();

    void join_data();
    void join();

    void path_for_c_library_data();
    void path_for_c_library();

    void log_line_data();
    void log_line();

private:
    QTextCodec *m_locale_codec = QTextCodec::codecForLocale();
};

void TestPlatformForms::cleanup()
{
    QTextCodec::setCodecForLocale(m_locale_codec);
}

void TestPlatformForms::folders_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("overridden");
    QTest::addColumn<QString>("data_location");
    QTest::addColumn<QString>("db_dir");
    QTest::addColumn<QString>("update_dir");

    const QString data = QStringLiteral("/home/u/.local/share");
    QTest::newRow("windows: fixed folders, data location unused")
        << Platform::Windows << QString() << data << QString("C:\\NORLAK\\DB") << QString("C:\\NORLAK\\Updates");
    QTest::newRow("windows: the build's folder in backslashes")
        << Platform::Windows << QString("D:/data/hub") << data << QString("D:\\data\\hub") << QString("D:\\data\\hub");
    QTest::newRow("posix: under the data location")
        << Platform::Posix << QString() << data << QString("/home/u/.local/share/NORLAK/DB")
        << QString("/home/u/.local/share/NORLAK/Updates");
    QTest::newRow("posix: data location with a trailing slash")
        << Platform::Posix << QString() << QString("/data/") << QString("/data/NORLAK/DB")
        << QString("/data/NORLAK/Updates");
    QTest::newRow("posix: the build's folder; a backslash is part of a name")
        << Platform::Posix << QString("/srv/odd\\name") << data << QString("/srv/odd\\name")
        << QString("/srv/odd\\name");
}

void TestPlatformForms::folders()
{
    QFETCH(Platform, platform);
    QFETCH(QString, overridden);
    QFETCH(QString, data_location);
    QFETCH(QString, db_dir);
    QFETCH(QString, update_dir);
    QCOMPARE(config::db_dir(platform, overridden, data_location), db_dir);
    QCOMPARE(config::update_dir(platform, overridden, data_location), update_dir);
}

void TestPlatformForms::hub_database_path_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("db_dir");
    QTest::addColumn<QString>("expected");

    QTest::newRow("windows") << Platform::Windows << QString("C:\\NORLAK\\DB")
                             << QString("C:\\NORLAK\\DB\\MasterDB.db");
    QTest::newRow("windows, forward slashes")
        << Platform::Windows << QString("D:/hub") << QString("D:\\hub\\MasterDB.db");
    QTest::newRow("posix") << Platform::Posix << QString("/d/NORLAK/DB") << QString("/d/NORLAK/DB/MasterDB.db");
}

void TestPlatformForms::hub_database_path()
{
    QFETCH(Platform, platform);
    QFETCH(QString, db_dir);
    QFETCH(QString, expected);
    QCOMPARE(config::db_path(platform, db_dir), expected);
}

void TestPlatformForms::this_system_uses_its_own_form()
{
    if (platform::current != Platform::Posix || QByteArray(SNIPPORA_TEST_HUB_DIR) != "")
        QSKIP("built for Windows or with a hub folder of its own");
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QCOMPARE(config::DB_PATH(), data.path() + "/NORLAK/DB/MasterDB.db");
}

void TestPlatformForms::join_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("windows") << Platform::Windows << QString("C:\\NORLAK\\Updates") << QString("a.zip")
                             << QString("C:\\NORLAK\\Updates\\a.zip");
    QTest::newRow("windows, mixed separators") << Platform::Windows << QString("C:/NORLAK/Updates")
                                               << QString("sub/a.zip") << QString("C:\\NORLAK\\Updates\\sub\\a.zip");
    QTest::newRow("windows, trailing backslash")
        << Platform::Windows << QString("C:\\") << QString("a.zip") << QString("C:\\a.zip");
    QTest::newRow("windows, no folder") << Platform::Windows << QString() << QString("a.zip") << QString("a.zip");
    QTest::newRow("posix") << Platform::Posix << QString("/u/Updates") << QString("a.zip")
                           << QString("/u/Updates/a.zip");
    QTest::newRow("posix, trailing slash") << Platform::Posix << QString("/") << QString("a.zip") << QString("/a.zip");
    QTest::newRow("posix, a trailing backslash is part of the name")
        << Platform::Posix << QString("/u/odd\\") << QString("a.zip") << QString("/u/odd\\/a.zip");
}

void TestPlatformForms::join()
{
    QFETCH(Platform, platform);
    QFETCH(QString, dir);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(native_path::join(platform, dir, name), expected);
}

void TestPlatformForms::path_for_c_library_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("expected");

    const QString e_acute = QString::fromUtf8("C:\\Users\\Ren\xc3\xa9\\MasterDB.db");
    QTest::newRow("windows: UTF-8 whatever the locale") << Platform::Windows << QByteArray("ISO-8859-1") << e_acute
                                                        << QByteArray("C:\\Users\\Ren\xc3\xa9\\MasterDB.db");
    QTest::newRow("windows: a name outside any 8-bit page")
        << Platform::Windows << QByteArray("ISO-8859-1")
        << QString::fromUtf8("C:\\\xc5\x82\xd0\x96\xf0\x9f\x98\x80.zip")
        << QByteArray("C:\\\xc5\x82\xd0\x96\xf0\x9f\x98\x80.zip");
    QTest::newRow("posix: the file-system encoding (Latin-1)")
        << Platform::Posix << QByteArray("ISO-8859-1") << QString::fromUtf8("/home/ren\xc3\xa9/a.db")
        << QByteArray("/home/ren\xe9/a.db");
    QTest::newRow("posix: the file-system encoding (UTF-8)")
        << Platform::Posix << QByteArray("UTF-8") << QString::fromUtf8("/home/ren\xc3\xa9/a.db")
        << QByteArray("/home/ren\xc3\xa9/a.db");
}

void TestPlatformForms::path_for_c_library()
{
    QFETCH(Platform, platform);
    QFETCH(QByteArray, locale);
    QFETCH(QString, path);
    QFETCH(QByteArray, expected);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName(locale));
    QCOMPARE(native_path::for_c_library(platform, path), expected);
}

void TestPlatformForms::log_line_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("expected");

    const QString line = QString::fromUtf8("2024-03-03 14:05:09,123 - INFO - Caf\xc3\xa9 theme applied.");
    QTest::newRow("windows: CR LF") << Platform::Windows << line
                                    << QByteArray("2024-03-03 14:05:09,123 - INFO - Caf\xe9 theme applied.\r\n");
    QTest::newRow("posix: LF") << Platform::Posix << line
                               << QByteArray("2024-03-03 14:05:09,123 - INFO - Caf\xe9 theme applied.\n");
}

void TestPlatformForms::log_line()
{
    QFETCH(Platform, platform);
    QFETCH(QString, line);
    QFETCH(QByteArray, expected);
    // The system's 8-bit encoding, here a Latin-1 system.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    QCOMPARE(logging::file_line(platform, line), expected);
}

QTEST_GUILESS_MAIN(TestPlatformForms)
#include "test_platform_forms.moc"
