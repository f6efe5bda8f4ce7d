#include "common/config.h"
#include "common/log.h"
#include "history/app.h"
#include "hub/startup_sync.h"
#include "update/update_offer.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The log comes first, before the application object, so that every later step can write.
    if (!logging::configure(QStringLiteral("norlak-sp.log")))
        std::fprintf(stderr, "norlak-sp.log could not be opened for appending; the log is off.\n");

#if defined(Q_OS_LINUX)
    // The window paints with the raster engine only; without this, the X11 platform loads the
    // system's OpenGL driver at start, which costs tens of megabytes for nothing.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
#endif
    QApplication application(argc, argv);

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
