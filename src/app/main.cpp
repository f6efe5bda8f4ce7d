#include "common/config.h"
#include "common/crash_report.h"
#include "common/end_requests.h"
#include "common/log.h"
#include "history/desktop/clipboard_owner.h"
#include "history/desktop/global_shortcut.h"
#include "history/desktop/paste_target.h"
#include "history/desktop/shortcut_settings.h"
#include "history/desktop/show_requests.h"
#include "history/desktop/window_activation.h"
#include "history/window/app.h"
#include "hub/startup_sync.h"
#include "update/update_offer.h"

#include <QApplication>
#include <QDir>
#include <QOpenGLContext>
#include <QSettings>

#include <cstdio>
#include <cstdlib>

namespace {

// How long an ending waits for captured texts that are not stored yet. What is left after it
// stays in the journal and is stored at the next start.
constexpr int kEndingWaitMs = 10000;
constexpr int kLastWordsMs = 4000;
// How long `--show` waits for a running instance that is busy.
constexpr int kShowWaitMs = 30000;

history::App *g_window = nullptr;

// Endings that give the event loop no more turns: the display connection breaking (the platform
// calls exit()), the session ending, the console closing.
void save_what_is_left()
{
    if (g_window)
        g_window->save_what_is_left(kLastWordsMs);
}

} // namespace

int main(int argc, char *argv[])
{
    EndRequests::ignore_broken_pipes();
#if defined(SNIPPORA_CRASH_REPORT)
    crash_report::install();
#endif
    // The log comes first, before the application object, so that every later step can write.
    if (!logging::configure(QStringLiteral("norlak-sp.log")))
        std::fprintf(stderr, "norlak-sp.log could not be opened for appending; the log is off.\n");

    // Qt 5 follows the screen's scaling (125 to 200 % on most Windows laptops) only when asked,
    // before the application object exists. Sizes in the program's code stay logical pixels.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#if defined(Q_OS_WIN)
    // Windows' scaling steps (1.25, 1.5, 1.75) are kept as they are rather than rounded to whole
    // factors, which would draw the window too large or too small. Elsewhere the factor comes
    // from a screen's measured density (say 100 dpi, 1.04) and is rounded, so that an ordinary
    // screen keeps whole pixels.
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
#endif

#if defined(Q_OS_LINUX)
    // The window paints with the raster engine only; without this, the X11 platform loads the
    // system's OpenGL driver at start, which costs tens of megabytes for nothing. A value the
    // user set is left alone; ours is removed again once the platform has read it, so that the
    // programs started from here (browser, mail program, update helper) do not inherit it.
    const bool own_gl_setting = !qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION");
    if (own_gl_setting)
        qputenv("QT_XCB_GL_INTEGRATION", "none");
#endif
    // The end of the session: the program stores what it has not stored yet (commitDataRequest,
    // below) and lets the session end. Qt's fallback would also close every window, and closing
    // the window only hides it to the tray, which counts as a refused close: the program would
    // refuse the end of the session (on Windows, WM_QUERYENDSESSION answered FALSE, so log-off and
    // shut-down wait for it) and keep running with its window hidden.
    QGuiApplication::setFallbackSessionManagementEnabled(false);
    QApplication application(argc, argv);
#if defined(Q_OS_LINUX)
    if (own_gl_setting) {
        // The platform reads the setting when OpenGL is first asked about, not in the
        // constructor: ask now, then take it back.
        QOpenGLContext::supportsThreadedOpenGL();
        qunsetenv("QT_XCB_GL_INTEGRATION");
    }
#endif

    // `snippora --show` brings up the window of the instance that runs on this working folder's
    // store, and ends; with none running, the program starts as usual. No other argument is ours.
    const QString store_path = history::HistoryCore::store_location();
    if (application.arguments().contains(QStringLiteral("--show"))) {
        history::allow_other_process_to_activate();
        switch (history::ShowRequests::send_show(store_path, kShowWaitMs)) {
        case history::ShowRequests::Sent::Answered:
            return 0;
        case history::ShowRequests::Sent::NoAnswer:
            // It runs but is busy (or hung): a second instance would capture every copy twice.
            logging::out(QStringLiteral("NORLAK:Snippora runs on this history but did not answer within %1 seconds; "
                                        "no second instance was started.")
                             .arg(kShowWaitMs / 1000));
            return 1;
        case history::ShowRequests::Sent::Nobody:
            break;
        }
    }

    // The hub stage, between the application object and the main window.
    hub::SyncSettings hub_settings;
    hub_settings.debug_mode = config::debug_mode;
    hub_settings.production_mode = config::production_mode;
    hub_settings.program_id = config::program_id;
    hub_settings.program_name = QString::fromUtf8(config::program_name);
    hub_settings.db_dir = config::DB_DIR();
    hub_settings.db_path = config::DB_PATH();
    hub_settings.update_dir = config::UPDATE_DIR();
    hub_settings.endpoint.api_url = QUrl(QString::fromUtf8(config::API_URL));
    hub::load_access_key(&hub_settings.endpoint, QDir(config::DB_DIR()).filePath(QStringLiteral("hub.ini")));
    hub_settings.offer_update = [](const nlohmann::ordered_json &record, const QString &update_dir) {
        update::offer_update(record, update_dir);
    };
    hub::run_startup_sync(hub_settings);

    history::App window;
    g_window = &window;
    std::atexit(save_what_is_left);
    EndRequests ends(save_what_is_left);
    QObject::connect(&ends, &EndRequests::requested, &window, &history::App::end_program);
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &window, [] { save_what_is_left(); });

    // Reaching the window from anywhere: a system-wide shortcut (per-user setting), and show
    // requests from `snippora --show`. A second instance on the same store leaves both to the first.
    history::ShowRequests show_requests;
    QObject::connect(&show_requests, &history::ShowRequests::show_requested, &window, &history::App::show_on_request);
    QObject::connect(&show_requests, &history::ShowRequests::listening_again, &window,
                     [](bool ok, const QString &problem) {
                         logging::info(ok ? QStringLiteral("Show requests are answered again.")
                                          : QStringLiteral("Show requests cannot be answered: %1.").arg(problem));
                     });
    QString show_problem;
    if (!show_requests.listen(store_path, &show_problem) && !show_problem.isEmpty())
        logging::info(QStringLiteral("Show requests cannot be answered: %1.").arg(show_problem));
    const std::unique_ptr<history::GlobalShortcut> shortcut = history::GlobalShortcut::create();
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("NORLAK"),
                       QStringLiteral("Snippora"));
    window.use_settings(&settings);
    window.use_paste_target(history::PasteTarget::create());
    window.use_clipboard_owner(history::ClipboardOwner::create());
    window.use_global_shortcut(shortcut.get(), history::show_shortcut_setting(settings));

    window.show();
    const int status = application.exec();
    window.finish_pending_writes(kEndingWaitMs);
    g_window = nullptr;
    return status;
}
