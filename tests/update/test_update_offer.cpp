#include "common/dialogs.h"
#include "support/https_server.h"
#include "support/scripted_dialogs.h"
#include "update/raw_https_server.h"
#include "update/update_offer.h"
#include "update/update_paths.h"
#include "update/update_platform.h"
#include "update/zip_builder.h"

#include <QApplication>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using Json = nlohmann::ordered_json;

namespace {

// Records what the installation asks of the system instead of doing it.
class FakePlatform : public update::UpdatePlatform
{
public:
    bool start_detached(const QString &program, const QStringList &arguments, QString *error) override
    {
        if (on_start)
            on_start();
        starts.append(QStringList{program} + arguments);
        if (!start_works && error)
            *error = QStringLiteral("starting is refused by the test");
        return start_works;
    }
    void end_program(int status) override { ends.append(status); }

    bool start_works = true;
    std::function<void()> on_start;
    QList<QStringList> starts; // program, then its arguments
    QList<int> ends;
};

// Watches the progress dialog of a download: its settings when it first shows, and every value
// its bar takes.
struct DialogWatch {
    QPointer<QProgressDialog> dialog;
    QString title, label, cancel_text;
    int minimum = -1, maximum = -1;
    Qt::WindowModality modality = Qt::NonModal;
    bool has_parent = true, visible = false;
    QList<int> values;
    std::function<void(QProgressDialog *)> on_first_value;

    // Armed before the offer; runs once the download's event loop turns.
    void arm()
    {
        QTimer::singleShot(0, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *d = qobject_cast<QProgressDialog *>(w))
                    dialog = d;
            }
            if (!dialog)
                return;
            title = dialog->windowTitle();
            label = dialog->labelText();
            if (auto *button = dialog->findChild<QPushButton *>())
                cancel_text = button->text();
            minimum = dialog->minimum();
            maximum = dialog->maximum();
            modality = dialog->windowModality();
            has_parent = dialog->parentWidget() != nullptr;
            visible = dialog->isVisible();
            auto *bar = dialog->findChild<QProgressBar *>();
            QObject::connect(bar, &QProgressBar::valueChanged, dialog, [this](int value) {
                values.append(value);
                if (values.size() == 1 && on_first_value)
                    on_first_value(dialog);
            });
        });
    }
};

QStringList box_titles()
{
    QStringList titles;
    for (const Dialogs::Request &r : Dialogs::requests())
        titles << r.kind + ": " + r.title;
    return titles;
}

} // namespace

class TestUpdateOffer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void missing_address_or_path_data();
    void missing_address_or_path();
    void declined_data();
    void declined();
    void download_progress_then_update_error();
    void installs_and_ends_the_program();
    void busy_dialog_without_a_size();
    void download_error_box_then_start_up_goes_on_data();
    void download_error_box_then_start_up_goes_on();
    void cancel_mid_transfer_returns_quietly();

private:
    Json record(const QString &download_location, const QString &exe = "/opt/norlak/snippora") const;
    void offer(const Json &record);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<HttpsTestServer> m_server;
    FakePlatform m_platform;
    QString m_update_dir;
};

void TestUpdateOffer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_update_dir = m_dir->filePath("NORLAK/Updates");
    m_server = std::make_unique<HttpsTestServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->error_text()));
    m_platform = FakePlatform();
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void TestUpdateOffer::cleanup()
{
    m_dialogs.reset();
    m_server.reset();
    m_dir.reset();
}

Json TestUpdateOffer::record(const QString &download_location, const QString &exe) const
{
    Json r = {{"program_id", 5}, {"program_name", "NORLAK:Snippora"}, {"version_number", "2.0"}};
    r["exe_location"] = exe.toStdString();
    r["download_location"] = download_location.toStdString();
    return r;
}

void TestUpdateOffer::offer(const Json &r)
{
    update::UpdateOptions options;
    options.ssl = HttpsTestServer::client_configuration();
    options.platform = &m_platform;
    update::offer_update(r, m_update_dir, options);
}

void TestUpdateOffer::missing_address_or_path_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value"); // "<lacking>", "<null>" or a text

    QTest::newRow("download address lacking") << "download_location"
                                              << "<lacking>";
    QTest::newRow("download address empty") << "download_location"
                                            << "";
    QTest::newRow("download address null") << "download_location"
                                           << "<null>";
    QTest::newRow("executable path lacking") << "exe_location"
                                             << "<lacking>";
    QTest::newRow("executable path empty") << "exe_location"
                                           << "";
}

void TestUpdateOffer::missing_address_or_path()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    Json r = record(m_server->url("/u.zip").toString());
    const std::string key = field.toStdString();
    if (value == "<lacking>")
        r.erase(key);
    else if (value == "<null>")
        r[key] = nullptr;
    else
        r[key] = value.toStdString();

    offer(r);

    QCOMPARE(Dialogs::requests().size(), 1);
    const Dialogs::Request &box = Dialogs::requests().first();
    QCOMPARE(box.kind, QString("warning"));
    QCOMPARE(box.title, QString("Update Unavailable"));
    QCOMPARE(box.text, QString("The download URL or executable location is missing."));
    QVERIFY(!box.has_parent);
    QVERIFY(!QFileInfo::exists(m_update_dir));
    QVERIFY(m_server->requests().isEmpty());
}

void TestUpdateOffer::declined_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("No") << int(QMessageBox::No);
    QTest::newRow("Escape or closed") << int(QMessageBox::NoButton);
}

void TestUpdateOffer::declined()
{
    QFETCH(int, answer);
    Dialogs::push_answer(QMessageBox::StandardButton(answer));

    offer(record(m_server->url("/u.zip").toString()));

    QCOMPARE(Dialogs::requests().size(), 2);
    const Dialogs::Request &question = Dialogs::requests().at(0);
    QCOMPARE(question.kind, QString("question"));
    QCOMPARE(question.title, QString("Update Available"));
    QCOMPARE(question.text, QString("A new version is available. Do you want to download and use the new version?"));
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.default_button, QMessageBox::No);
    QVERIFY(!question.has_parent);
    const Dialogs::Request &info = Dialogs::requests().at(1);
    QCOMPARE(info.kind, QString("information"));
    QCOMPARE(info.title, QString("Update Cancelled"));
    QCOMPARE(info.text, QString("The update has been cancelled."));
    QVERIFY(!info.has_parent);
    QVERIFY(!QFileInfo::exists(m_update_dir));
    QVERIFY(m_server->requests().isEmpty());
}

void TestUpdateOffer::download_progress_then_update_error()
{
    ScriptedResponse response;
    response.body_pieces = {QByteArray(60, 'x'), QByteArray(60, 'y'), QByteArray(80, 'z')};
    response.pause_ms = 250;
    m_server->set_response("/u.zip", response);
    Dialogs::push_answer(QMessageBox::Yes);
    DialogWatch watch;
    watch.arm();

    offer(record(m_server->url("/u.zip").toString()));

    QCOMPARE(watch.values, QList<int>({30, 60, 100}));
    QVERIFY(watch.dialog.isNull()); // gone once the offer has returned
    // The body is no ZIP archive: the installation reports it, and start-up goes on.
    QCOMPARE(box_titles(), QStringList({"question: Update Available", "critical: Update Error"}));
    const Dialogs::Request &error = Dialogs::requests().at(1);
    QVERIFY2(error.text.startsWith("An error occurred during the update process: ")
                 && error.text.contains("cannot be read as a ZIP archive"),
             qPrintable(error.text));
    QVERIFY(!error.has_parent);
    QVERIFY(m_platform.starts.isEmpty());
    QVERIFY(m_platform.ends.isEmpty());
}

void TestUpdateOffer::installs_and_ends_the_program()
{
    const QByteArray archive = build_zip({ZipMember::file("snippora", "new program"),
                                          ZipMember::file("updater", "not the carried helper"),
                                          ZipMember::file("docs/readme.txt", "read me")});
    m_server->set_response("/u.zip", ScriptedResponse::text(200, archive, "application/zip"));
    Dialogs::push_answer(QMessageBox::Yes);
    DialogWatch watch;
    watch.arm();

    offer(record(m_server->url("/u.zip").toString(), "C:\\Programs\\NORLAK\\snippora"));

    QCOMPARE(box_titles(), QStringList({"question: Update Available"}));
    QCOMPARE(watch.title, QString("Updating"));
    QCOMPARE(watch.label, QString("Downloading update..."));
    QCOMPARE(watch.cancel_text, QString("Cancel"));
    QCOMPARE(watch.minimum, 0);
    QCOMPARE(watch.maximum, 100);
    QCOMPARE(watch.modality, Qt::WindowModal);
    QVERIFY(!watch.has_parent);
    QVERIFY(watch.visible);

    const QDir dir(m_update_dir);
    const QStringList archives = dir.entryList({"*.zip"}, QDir::Files);
    QCOMPARE(archives.size(), 1);
    QVERIFY2(QRegularExpression(R"(^NORLAK_Snippora_update_\d{8}_\d{6}\.zip$)").match(archives.first()).hasMatch(),
             qPrintable(archives.first()));
    QFile new_program(dir.filePath("snippora"));
    QVERIFY(new_program.open(QIODevice::ReadOnly));
    QCOMPARE(new_program.readAll(), QByteArray("new program"));
    QVERIFY(QFile::exists(dir.filePath("docs/readme.txt")));

    // The helper written out is the one this program carries, not the archive's member.
    const QString helper = QDir::toNativeSeparators(dir.filePath(update::helper_file_name(platform::current)));
    QFile written(helper), built(SNIPPORA_UPDATER_PATH);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(built.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll() == built.readAll());
    QVERIFY(QFileInfo(helper).isExecutable());

    QCOMPARE(m_platform.starts,
             QList<QStringList>(
                 {{helper, "C:\\Programs\\NORLAK\\snippora", QDir::toNativeSeparators(dir.filePath("snippora"))}}));
    QCOMPARE(m_platform.ends, QList<int>({0}));
}

void TestUpdateOffer::busy_dialog_without_a_size()
{
    RawHttpsServer raw;
    QVERIFY(
        raw.start("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + build_zip({ZipMember::file("snippora", "new")})));
    Dialogs::push_answer(QMessageBox::Yes);
    DialogWatch watch;
    watch.arm();
    int maximum_at_install = -1;
    m_platform.on_start = [&] {
        if (watch.dialog)
            maximum_at_install = watch.dialog->maximum();
    };

    offer(record(raw.url("/u.zip").toString()));

    QCOMPARE(box_titles(), QStringList({"question: Update Available"}));
    QCOMPARE(m_platform.starts.size(), 1);
    QCOMPARE(maximum_at_install, 0);
    QVERIFY(watch.values.isEmpty());
}

void TestUpdateOffer::download_error_box_then_start_up_goes_on_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("error"); // part of the box's text after "An error occurred: "

    QTest::newRow("status 404") << "404"
                                << "404";
    QTest::newRow("http address") << "http"
                                  << "not an HTTPS address";
    QTest::newRow("update folder cannot be made") << "folder"
                                                  << "cannot be created";
}

void TestUpdateOffer::download_error_box_then_start_up_goes_on()
{
    QFETCH(QString, setup);
    QFETCH(QString, error);
    QString url = m_server->url("/u.zip").toString();
    if (setup == "http")
        url.replace("https:", "http:");
    if (setup == "folder") {
        QFile blocker(m_dir->filePath("NORLAK"));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where a folder must go
    }
    Dialogs::push_answer(QMessageBox::Yes);

    offer(record(url));

    QCOMPARE(box_titles(), QStringList({"question: Update Available", "critical: Download Error"}));
    const QString text = Dialogs::requests().at(1).text;
    QVERIFY2(text.startsWith("An error occurred: ") && text.contains(error), qPrintable(text));
    QVERIFY(QDir(m_update_dir).entryList({"*.zip"}, QDir::Files).isEmpty());
    QVERIFY(m_platform.starts.isEmpty());
    QVERIFY(m_platform.ends.isEmpty());
}

void TestUpdateOffer::cancel_mid_transfer_returns_quietly()
{
    ScriptedResponse response;
    response.body_pieces = {QByteArray(100, 'a'), QByteArray(100, 'b')};
    response.pause_ms = 3000;
    m_server->set_response("/u.zip", response);
    Dialogs::push_answer(QMessageBox::Yes);
    DialogWatch watch;
    watch.on_first_value = [](QProgressDialog *dialog) {
        QTimer::singleShot(0, dialog,
                           [dialog] { QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton); });
    };
    watch.arm();

    offer(record(m_server->url("/u.zip").toString()));
    // Whatever the server still sends goes nowhere.
    QTest::qWait(3500);

    QCOMPARE(watch.values, QList<int>({50}));
    QCOMPARE(box_titles(), QStringList({"question: Update Available"}));
    QVERIFY(m_platform.starts.isEmpty());
    QVERIFY(m_platform.ends.isEmpty());
    const QStringList archives = QDir(m_update_dir).entryList({"*.zip"}, QDir::Files);
    QCOMPARE(archives.size(), 1); // the partial archive stays
    QCOMPARE(QFileInfo(QDir(m_update_dir).filePath(archives.first())).size(), 100);
}

QTEST_MAIN(TestUpdateOffer)
#include "test_update_offer.moc"
