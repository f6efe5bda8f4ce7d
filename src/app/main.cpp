#include "common/config.h"
#include "common/log.h"
#include "history/app.h"
#include "hub/startup_sync.h"
#include "update/update_offer.h"

#include <QApplication>
#include <QDir>
#include <QOpenGLContext>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The log comes first, before the application object, so that every later step can write.
    if (!logging::configure(QStringLiteral("norlak-sp.log")))
        std::fprintf(stderr, "norlak-sp.log could not be opened for appending; the log is off.\n");

    // Qt 5 follows the screen's scaling (125 to 200 % on most Windows laptops) only when asked,
    // before the application object exists; factors like 1.25 are kept as they are rather than
    // rounded to whole ones, which would draw the window too large or too small. Sizes in the
    // program's code stay logical pixels.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

#if defined(Q_OS_LINUX)
    // The window paints with the raster engine only; without this, the X11 platform loads the
    // system's OpenGL driver at start, which costs tens of megabytes for nothing. A value the
    // user set is left alone; ours is removed again once the platform has read it, so that the
    // programs started from here (browser, mail program, update helper) do not inherit it.
    const bool own_gl_setting = !qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION");
    if (own_gl_setting)
        qputenv("QT_XCB_GL_INTEGRATION", "none");
#endif
    QApplication application(argc, argv);
#if defined(Q_OS_LINUX)
    if (own_gl_setting) {
        // The platform reads the setting when OpenGL is first asked about, not in the
        // constructor: ask now, then take it back.
        QOpenGLContext::supportsThreadedOpenGL();
        qunsetenv("QT_XCB_GL_INTEGRATION");
    }
#endif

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

    App window;
    window.show();
    return application.exec();
}
