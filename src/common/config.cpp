#include "common/config.h"

#include "common/snippora_config.h"

#include <QDir>
#include <QStandardPaths>

namespace config {

const char *const program_name = "NORLAK:Snippora";
const char *const program_version = "0.0.1";

const bool production_mode = SNIPPORA_PRODUCTION_MODE != 0;
const bool debug_mode = SNIPPORA_DEBUG_MODE != 0;

const char *const API_URL = SNIPPORA_API_URL;
const char *const DONATE_URL = "https://www." SNIPPORA_WEB_HOST "/donate";
const char *const RIBBON_DONATE_URL = "https://" SNIPPORA_WEB_HOST "/donate";
const char *const WEBSITE_URL = "https://www." SNIPPORA_WEB_HOST;

namespace {

QString norlak_folder(const char *overridden, const char *windows_path, const char *leaf)
{
    if (overridden[0] != '\0')
        return QDir::toNativeSeparators(QString::fromUtf8(overridden));
#ifdef Q_OS_WIN
    Q_UNUSED(leaf);
    return QString::fromLatin1(windows_path);
#else
    Q_UNUSED(windows_path);
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("NORLAK/") + QLatin1String(leaf));
#endif
}

} // namespace

QString DB_DIR()
{
    return norlak_folder(SNIPPORA_HUB_DIR, "C:\\NORLAK\\DB", "DB");
}

QString DB_PATH()
{
    return QDir::toNativeSeparators(DB_DIR() + QStringLiteral("/MasterDB.db"));
}

QString UPDATE_DIR()
{
    return norlak_folder(SNIPPORA_UPDATE_DIR, "C:\\NORLAK\\Updates", "Updates");
}

} // namespace config
