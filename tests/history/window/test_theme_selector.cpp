#include "common/dialogs.h"
#include "history/window/app.h"
#include "hub/hub_database.h"
#include "support/capture.h"
#include "support/scripted_dialogs.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>

class TestThemeSelector : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lists_active_themes_of_this_program_and_applies_none_at_start();
    void picking_applies_and_replaces_the_sheet();
    void theme_unreadable_after_the_list_was_filled_data();
    void theme_unreadable_after_the_list_was_filled();
    void no_hub_database_gives_an_empty_dropdown();
    void unreadable_theme_list_gives_an_empty_dropdown();

private:
    void seed();
    void exec(const char *sql) const;
    std::unique_ptr<history::App> make_app() const;
    static QComboBox *dropdown(history::App &app);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ChannelCapture> m_capture;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    QString m_hub_path;
};

void TestThemeSelector::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_hub_path = m_dir->filePath("hub/MasterDB.db");
    m_capture = std::make_unique<ChannelCapture>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void TestThemeSelector::cleanup()
{
    m_dialogs.reset();
    m_capture.reset();
    m_dir.reset();
}

void TestThemeSelector::exec(const char *sql) const
{
    SQLite::Database db(m_hub_path.toStdString(), SQLite::OPEN_READWRITE);
    db.exec(sql);
}

void TestThemeSelector::seed()
{
    QVERIFY(hub::ensure_db_directory_exists(m_dir->filePath("hub"), nullptr));
    QVERIFY(hub::create_tables(m_hub_path, nullptr));
    exec("INSERT INTO themes VALUES "
         "('1', '5', 'beta', 'QListWidget { color: rgb(1, 2, 3); }', 1), "
         "('2', '5', 'Alpha', 'QMainWindow { background: rgb(10, 20, 30); }', 1), "
         "('3', '5', 'Zeta', NULL, 1), "
         "('4', '5', 'Retired', 'QWidget { color: red; }', 0), "
         "('60', '6', 'Another program', 'QWidget { color: blue; }', 1)");
}

std::unique_ptr<history::App> TestThemeSelector::make_app() const
{
    return std::make_unique<history::App>(m_dir->filePath("database"), m_hub_path);
}

QComboBox *TestThemeSelector::dropdown(history::App &app)
{
    return app.findChild<QComboBox *>(QStringLiteral("theme_dropdown"));
}

void TestThemeSelector::lists_active_themes_of_this_program_and_applies_none_at_start()
{
    seed();
    auto app = make_app();
    QComboBox *themes = dropdown(*app);
    QVERIFY(themes);
    QStringList names;
    for (int i = 0; i < themes->count(); ++i)
        names << themes->itemText(i);
    QCOMPARE(names, QStringList({"Alpha", "Zeta", "beta"}));
    QVERIFY(!themes->isEditable());
    QCOMPARE(themes->currentText(), QString("Alpha"));
    QCOMPARE(app->styleSheet(), QString());
    for (const QString &record : m_capture->log)
        QVERIFY2(!record.contains("theme applied") && record != "Theme not found.", qPrintable(record));
    QVERIFY(m_capture->out.isEmpty());
}

void TestThemeSelector::picking_applies_and_replaces_the_sheet()
{
    seed();
    auto app = make_app();
    QComboBox *themes = dropdown(*app);
    m_capture->clear();

    themes->setCurrentIndex(0); // already current: nothing happens
    QCOMPARE(app->styleSheet(), QString());
    QVERIFY(m_capture->log.isEmpty());

    themes->setCurrentIndex(2);
    QCOMPARE(app->styleSheet(), QString("QListWidget { color: rgb(1, 2, 3); }"));
    themes->setCurrentIndex(0);
    QCOMPARE(app->styleSheet(), QString("QMainWindow { background: rgb(10, 20, 30); }"));
    themes->setCurrentIndex(1); // a NULL sheet clears the look
    QCOMPARE(app->styleSheet(), QString());
    QCOMPARE(m_capture->log, QStringList({"beta theme applied.", "Alpha theme applied.", "Zeta theme applied."}));
    QVERIFY(m_capture->out.isEmpty());
}

void TestThemeSelector::theme_unreadable_after_the_list_was_filled_data()
{
    QTest::addColumn<QByteArray>("change"); // to the hub database, once the list is filled
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("out");
    QTest::newRow("theme gone") << QByteArray("UPDATE themes SET IsActive = 0 WHERE Name = 'Alpha'")
                                << QStringList{"Theme not found."} << QStringList();
    QTest::newRow("lookup fails") << QByteArray("DROP TABLE themes") << QStringList()
                                  << QStringList{"Database error: no such table: themes"};
}

void TestThemeSelector::theme_unreadable_after_the_list_was_filled()
{
    QFETCH(QByteArray, change);
    seed();
    auto app = make_app();
    QComboBox *themes = dropdown(*app);
    themes->setCurrentIndex(2);
    const QString applied = app->styleSheet();
    QVERIFY(!applied.isEmpty()); // a look to keep
    exec(change.constData());
    m_capture->clear();

    themes->setCurrentIndex(0);
    QTEST(m_capture->log, "log");
    QTEST(m_capture->out, "out");
    QCOMPARE(app->styleSheet(), applied);
    QCOMPARE(themes->count(), 3); // the list never changes after construction
}

void TestThemeSelector::no_hub_database_gives_an_empty_dropdown()
{
    auto app = make_app();
    QCOMPARE(dropdown(*app)->count(), 0);
    QCOMPARE(app->styleSheet(), QString());
    QVERIFY(m_capture->out.isEmpty());
    QVERIFY(!QFile::exists(m_hub_path)); // reading the names made no file
}

void TestThemeSelector::unreadable_theme_list_gives_an_empty_dropdown()
{
    QVERIFY(hub::ensure_db_directory_exists(m_dir->filePath("hub"), nullptr));
    {
        QFile garbage(m_hub_path);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
    }
    auto app = make_app();
    QCOMPARE(dropdown(*app)->count(), 0);
    QCOMPARE(m_capture->out.size(), 1);
    QVERIFY2(m_capture->out.first().startsWith("Database error: "), qPrintable(m_capture->out.first()));
}

QTEST_MAIN(TestThemeSelector)
#include "test_theme_selector.moc"
