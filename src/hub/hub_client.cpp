#include "hub/hub_client.h"

#include "common/log.h"
#include "hub/value_format.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>

#include <memory>

namespace hub {

namespace {

// Far more than any program record or theme list; an answer that grows beyond it is not read to
// its end (it would all be held in memory).
constexpr qint64 kMaxAnswerBytes = qint64(16) << 20;

struct HttpAnswer {
    bool answered = false;
    QString failure; // why there is no answer
    int status = 0;
    QByteArray body;
};

bool same_origin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
        == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

bool is_redirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One GET with the encoded query on the hub address. Redirects are followed by hand so that the
// access key goes only to the hub's own origin and an https address never leads to a plain one.
HttpAnswer http_get(const HubEndpoint &endpoint, const QByteArray &query)
{
    QUrl url = endpoint.api_url;
    url.setQuery(QString::fromLatin1(query));
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return {false, QStringLiteral("Invalid hub address: ") + endpoint.api_url.toString(), 0, {}};

    QNetworkAccessManager manager; // per request: no cookie or connection outlives it
    const QDeadlineTimer deadline(endpoint.timeout_ms);
    for (int hop = 0;; ++hop) {
        QNetworkRequest request(url);
        request.setSslConfiguration(endpoint.ssl);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!endpoint.api_key.isEmpty() && same_origin(url, endpoint.api_url))
            request.setRawHeader("API_KEY", endpoint.api_key.toLatin1());

        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        bool too_large = false;
        QNetworkReply *const receiving = reply.get();
        QObject::connect(receiving, &QNetworkReply::downloadProgress, &loop,
                         [&too_large, receiving](qint64 received, qint64 total) {
                             if (!too_large && (received > kMaxAnswerBytes || total > kMaxAnswerBytes)) {
                                 too_large = true;
                                 receiving->abort();
                             }
                         });
        timer.start(static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
        if (!reply->isFinished())
            loop.exec();
        if (too_large)
            return {false, QStringLiteral("The answer is larger than %1 MiB").arg(kMaxAnswerBytes >> 20), 0, {}};
        if (!reply->isFinished()) {
            reply->abort();
            return {false, QStringLiteral("No answer within %1 seconds").arg(endpoint.timeout_ms / 1000.0), 0, {}};
        }

        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        // Errors below 200 are transport failures (refused, closed early, TLS, proxy, time-out);
        // from 200 on they only mirror an HTTP status, which is an answer.
        if (!status.isValid() || (error != QNetworkReply::NoError && error < 200))
            return {false, reply->errorString(), 0, {}};

        const int code = status.toInt();
        const QByteArray location = reply->rawHeader("Location");
        if (!is_redirect(code) || location.isEmpty())
            return {true, {}, code, reply->readAll()};

        if (hop >= endpoint.max_redirects)
            return {false, QStringLiteral("Too many redirects (more than %1)").arg(endpoint.max_redirects), 0, {}};
        const QUrl target = url.resolved(QUrl::fromEncoded(location));
        const QString scheme = target.scheme().toLower();
        if (scheme != QLatin1String("https")
            && (url.scheme().toLower() == QLatin1String("https") || scheme != QLatin1String("http")))
            return {false,
                    QStringLiteral("Redirect refused: from %1 to the less safe address %2")
                        .arg(url.scheme(), target.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)),
                    0,
                    {}};
        url = target;
    }
}

// Decodes a body as JSON; false with the reader's description when it is not JSON.
bool decode(const QByteArray &body, Json *value, QString *failure)
{
    try {
        *value = Json::parse(body.constBegin(), body.constEnd());
        return true;
    } catch (const Json::exception &e) {
        *failure = QString::fromUtf8(e.what());
        return false;
    }
}

} // namespace

QByteArray form_encode(const QList<QPair<QString, QString>> &pairs)
{
    const auto encode = [](const QString &text) {
        QByteArray out;
        for (const char raw : text.toUtf8()) {
            const auto c = static_cast<unsigned char>(raw);
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
                || c == '_' || c == '~')
                out += static_cast<char>(c);
            else if (c == ' ')
                out += '+';
            else
                out += '%' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        }
        return out;
    };
    QByteArray query;
    for (const auto &pair : pairs) {
        if (!query.isEmpty())
            query += '&';
        query += encode(pair.first) + '=' + encode(pair.second);
    }
    return query;
}

ApiAnswer fetch_data_from_api(const HubEndpoint &endpoint, const QString &program_name)
{
    const HttpAnswer answer = http_get(endpoint,
                                       form_encode({{QStringLiteral("action"), QStringLiteral("fetchProgramInfo")},
                                                    {QStringLiteral("program_name"), program_name}}));
    if (!answer.answered)
        return {std::nullopt, QStringLiteral("Request failed: ") + answer.failure};
    if (answer.status != 200)
        return {std::nullopt,
                QStringLiteral("Failed to fetch data from API. Status code: ") + QString::number(answer.status)};
    Json data;
    QString failure;
    if (!decode(answer.body, &data, &failure))
        return {std::nullopt, QStringLiteral("Request failed: ") + failure};
    return {std::move(data), std::nullopt};
}

void fetch_and_store_themes(const HubEndpoint &endpoint, const QString &db_path, int program_id)
{
    const QString failed = QStringLiteral("Failed to fetch or store themes. Error: ");
    const HttpAnswer answer = http_get(endpoint,
                                       form_encode({{QStringLiteral("action"), QStringLiteral("fetchThemes")},
                                                    {QStringLiteral("program_id"), QString::number(program_id)}}));
    if (!answer.answered) {
        logging::out(failed + answer.failure);
        return;
    }
    if (answer.status != 200) {
        logging::out(QStringLiteral("Failed to fetch themes. Status code: %1, Response: %2")
                         .arg(answer.status)
                         .arg(QString::fromUtf8(answer.body)));
        return;
    }
    Json themes;
    QString failure;
    if (!decode(answer.body, &themes, &failure)) {
        logging::out(failed + failure);
        return;
    }
    if (themes.is_object() && themes.contains("error")) {
        logging::out(QStringLiteral("Error in themes response: ") + string_form(themes.at("error")));
        return;
    }
    if (!store_themes(db_path, program_id, themes, &failure)) {
        logging::out(failed + failure);
        return;
    }
    logging::out(QStringLiteral("Themes fetched and stored successfully for program_id %1.").arg(program_id));
}

bool read_api_key(const QString &ini_path, QString *key, QString *problem)
{
    if (!QFileInfo::exists(ini_path)) {
        *problem = QStringLiteral("the settings file %1 does not exist").arg(ini_path);
        return false;
    }
    QSettings settings(ini_path, QSettings::IniFormat);
    const QVariant value = settings.value(QStringLiteral("API_KEY"));
    // An unquoted value with a comma reads as a list; it is still one key.
    const QString text = value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(','))
                                                              : value.toString();
    if (settings.status() != QSettings::NoError || text.isEmpty()) {
        *problem = QStringLiteral("API_KEY is not set in %1").arg(ini_path);
        return false;
    }
    for (const QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f) {
            *problem = QStringLiteral("API_KEY in %1 holds characters other than printable ASCII").arg(ini_path);
            return false;
        }
    }
    *key = text;
    return true;
}

void load_access_key(HubEndpoint *endpoint, const QString &ini_path)
{
    QString problem;
    endpoint->api_key.clear();
    if (!read_api_key(ini_path, &endpoint->api_key, &problem)) {
        endpoint->api_key.clear();
        logging::out(
            QStringLiteral("Hub access key unavailable: %1; the hub service is asked without it.").arg(problem));
    }
}

} // namespace hub
