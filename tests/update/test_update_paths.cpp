// The update's file names and paths in their Windows and POSIX forms, checked on any system.
#include "update/update_paths.h"

#include <QTest>

using platform::Platform;

Q_DECLARE_METATYPE(Platform)

class TestUpdatePaths : public QObject
{
    Q_OBJECT

private slots:
    void archive_path_data();
    void archive_path();
    void new_exe_path_data();
    void new_exe_path();
    void helper_data();
    void helper();
};

void TestUpdatePaths::archive_path_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("update_dir");
    QTest::addColumn<QString>("program_name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("windows: the colon becomes '_'")
        << Platform::Windows << QString("C:\\NORLAK\\Updates") << QString("NORLAK:Snippora")
        << QString("C:\\NORLAK\\Updates\\NORLAK_Snippora_update_20240303_140509.zip");
    QTest::newRow("windows: every character Windows refuses")
        << Platform::Windows << QString("C:/NORLAK/Updates") << QString("a<b>c\"d/e\\f|g?h*i\tj")
        << QString("C:\\NORLAK\\Updates\\a_b_c_d_e_f_g_h_i_j_update_20240303_140509.zip");
    QTest::newRow("posix: the same name")
        << Platform::Posix << QString("/d/NORLAK/Updates") << QString("NORLAK:Snippora")
        << QString("/d/NORLAK/Updates/NORLAK_Snippora_update_20240303_140509.zip");
}

void TestUpdatePaths::archive_path()
{
    QFETCH(Platform, platform);
    QFETCH(QString, update_dir);
    QFETCH(QString, program_name);
    QFETCH(QString, expected);
    const QDateTime when(QDate(2024, 3, 3), QTime(14, 5, 9));
    QCOMPARE(update::archive_path(update_dir, program_name, when, platform), expected);
}

void TestUpdatePaths::new_exe_path_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("update_dir");
    QTest::addColumn<QString>("exe_location");
    QTest::addColumn<QString>("expected");

    QTest::newRow("windows") << Platform::Windows << QString("C:\\NORLAK\\Updates")
                             << QString("C:\\Program Files\\NORLAK\\snippora.exe")
                             << QString("C:\\NORLAK\\Updates\\snippora.exe");
    QTest::newRow("windows: forward slashes in the installed path")
        << Platform::Windows << QString("C:\\NORLAK\\Updates") << QString("C:/Programs/snippora.exe")
        << QString("C:\\NORLAK\\Updates\\snippora.exe");
    QTest::newRow("windows: a folder names no file")
        << Platform::Windows << QString("C:\\NORLAK\\Updates") << QString("C:\\Programs\\") << QString();
    QTest::newRow("posix") << Platform::Posix << QString("/d/NORLAK/Updates") << QString("/opt/norlak/snippora")
                           << QString("/d/NORLAK/Updates/snippora");
    QTest::newRow("posix: a folder names no file")
        << Platform::Posix << QString("/d/NORLAK/Updates") << QString("/opt/norlak/") << QString();
}

void TestUpdatePaths::new_exe_path()
{
    QFETCH(Platform, platform);
    QFETCH(QString, update_dir);
    QFETCH(QString, exe_location);
    QFETCH(QString, expected);
    QCOMPARE(update::new_exe_path(update_dir, exe_location, platform), expected);
}

void TestUpdatePaths::helper_data()
{
    QTest::addColumn<Platform>("platform");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");

    QTest::newRow("windows: started by its extension")
        << Platform::Windows << QString("C:/NORLAK/Updates") << QString("updater.exe")
        << QString("C:\\NORLAK\\Updates\\updater.exe");
    QTest::newRow("posix") << Platform::Posix << QString("/d/NORLAK/Updates") << QString("updater")
                           << QString("/d/NORLAK/Updates/updater");
}

void TestUpdatePaths::helper()
{
    QFETCH(Platform, platform);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(update::helper_file_name(platform), name);
    QCOMPARE(update::helper_path(folder, platform), path);
}

QTEST_GUILESS_MAIN(TestUpdatePaths)
#include "test_update_paths.moc"
