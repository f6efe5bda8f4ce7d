#include "update/update_offer.h"

#include "common/config.h"
#include "common/dialogs.h"
#include "update/async_download_thread.h"
#include "update/installation.h"
#include "update/update_paths.h"
#include "update/update_platform.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QProgressDialog>

namespace update {

namespace {

enum LoopResult { Installed = 0, Failed = 1, Cancelled = 2 };

// A field of the record as text; a lacking field, null or a value that is not text counts as empty.
QString text_field(const nlohmann::ordered_json &record, const char *key)
{
    if (!record.is_object())
        return QString();
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return QString();
    return QString::fromStdString(it->get<std::string>());
}

void ensure_application()
{
    if (QCoreApplication::instance())
        return;
    // Kept until the process ends, like the one main() makes.
    static int argc = 1;
    static char name[] = "snippora";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

} // namespace

void offer_update(const nlohmann::ordered_json &new_record, const QString &update_dir, const UpdateOptions &options)
{
    const QString download_location = text_field(new_record, "download_location");
    const QString exe_location = text_field(new_record, "exe_location");
    if (download_location.isEmpty() || exe_location.isEmpty()) {
        Dialogs::warning(nullptr, QStringLiteral("Update Unavailable"),
                         QStringLiteral("The download URL or executable location is missing."));
        return;
    }
    const auto answer = Dialogs::question(
        nullptr, QStringLiteral("Update Available"),
        QStringLiteral("A new version is available. Do you want to download and use the new version?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        download_and_extract_zip(download_location, exe_location, update_dir, options);
    else
        Dialogs::information(nullptr, QStringLiteral("Update Cancelled"),
                             QStringLiteral("The update has been cancelled."));
}

int download_and_extract_zip(const QString &download_url, const QString &exe_location, const QString &update_dir,
                             const UpdateOptions &options)
{
    ensure_application();
    UpdatePlatform &platform = options.platform ? *options.platform : UpdatePlatform::system();

    auto report_error = [](const QString &description) {
        Dialogs::critical(nullptr, QStringLiteral("Download Error"),
                          QStringLiteral("An error occurred: ") + description);
    };

    if (!QDir().mkpath(update_dir)) {
        report_error(QStringLiteral("The folder %1 cannot be created.").arg(QDir::toNativeSeparators(update_dir)));
        return Failed;
    }
    const QString save_path = archive_path(update_dir, QString::fromUtf8(config::program_name),
                                           QDateTime::currentDateTime());

    QProgressDialog dialog;
    dialog.setObjectName(QStringLiteral("update_progress_dialog"));
    dialog.setLabelText(QStringLiteral("Downloading update..."));
    dialog.setCancelButtonText(QStringLiteral("Cancel"));
    dialog.setRange(0, 100);
    dialog.setWindowTitle(QStringLiteral("Updating"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.show();

    AsyncDownloadThread worker(download_url, save_path, options.ssl);
    // A loop of its own, not the application's: ending it leaves no quit behind for the main
    // event loop that start-up enters next, and closing the last box cannot end it early
    // (quitting on the last closed window applies to the application's loop only).
    QEventLoop loop;
    // Set once the download has come to an end on this side (result, error or Cancel). A signal
    // that was already queued when that happened is dropped, so nothing follows a Cancel.
    bool over = false;

    QObject::connect(
        &worker, &AsyncDownloadThread::update_progress, &loop,
        [&](qint64 written, qint64 total) {
            if (over)
                return;
            if (total <= 0) {
                // No size from the server: a busy dialog until the end.
                if (dialog.maximum() != 0)
                    dialog.setRange(0, 0);
                return;
            }
            dialog.setValue(int(double(written) / double(total) * 100));
        },
        Qt::QueuedConnection);
    QObject::connect(
        &worker, &AsyncDownloadThread::download_complete, &loop,
        [&](const QString &path) {
            if (over)
                return;
            over = true;
            worker.wait(); // the archive file is closed; the thread is ending
            // Returns after a failed installation (its box has been closed), or
            // when a test platform did not end the program.
            const bool installed = on_download_complete(path, exe_location, update_dir, platform);
            loop.exit(installed ? Installed : Failed);
        },
        Qt::QueuedConnection);
    QObject::connect(
        &worker, &AsyncDownloadThread::download_error, &loop,
        [&](const QString &description) {
            if (over)
                return;
            over = true;
            report_error(description);
            loop.exit(Failed);
        },
        Qt::QueuedConnection);
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] {
        if (over)
            return;
        over = true;
        worker.cancel();
        loop.exit(Cancelled);
    });
    // The worker always ends with a signal unless cancelled; this only keeps start-up from
    // hanging should it ever end without one.
    QObject::connect(
        &worker, &QThread::finished, &loop,
        [&] {
            if (!over) {
                over = true;
                loop.exit(Failed);
            }
        },
        Qt::QueuedConnection);

    worker.start();
    const int result = loop.exec();
    worker.cancel();
    worker.wait();
    return result;
}

} // namespace update
