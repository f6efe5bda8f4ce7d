#pragma once

#include "hub/hub_database.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <optional>

// The client of the hub service: one HTTPS GET per call, answered in JSON. Both calls block in a
// local event loop until the answer has arrived, the request failed, or the time-out ran out.
namespace hub {

struct HubEndpoint {
    QUrl api_url;
    // Sent as the header API_KEY to the hub's own origin only; empty: no header at all.
    QString api_key;
    // Trusted roots and protocol settings; the peer is always verified.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // For the whole request, redirects included; running into it counts as no answer.
    int timeout_ms = 10000;
    int max_redirects = 10;
};

// The record answer: decoded data, or an error text; both empty never happens.
struct ApiAnswer {
    std::optional<Json> data;
    std::optional<QString> error;
};

// name=value pairs joined by '&'; UTF-8 bytes, letters, digits and - . _ ~ as they are, space as
// '+', every other byte as %XX with capital hex digits.
QByteArray form_encode(const QList<QPair<QString, QString>> &pairs);

// action=fetchProgramInfo&program_name=<name>. Status 200 with JSON gives the decoded value,
// whatever it is; any other status or no answer gives an error text.
ApiAnswer fetch_data_from_api(const HubEndpoint &endpoint, const QString &program_name);

// action=fetchThemes&program_id=<id>; stores a themes answer in the hub database at `db_path`
// and reports the outcome as exactly one line on standard output.
void fetch_and_store_themes(const HubEndpoint &endpoint, const QString &db_path, int program_id);

// Reads API_KEY from the INI file `ini_path`. Gives false with a reason (never the key) when it
// is missing, empty, or holds anything but printable ASCII.
bool read_api_key(const QString &ini_path, QString *key, QString *problem);

// read_api_key into endpoint->api_key; when the key is unavailable, says so in one line on
// standard output and leaves the key empty, so requests go without it.
void load_access_key(HubEndpoint *endpoint, const QString &ini_path);

} // namespace hub
