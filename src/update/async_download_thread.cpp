#include "update/async_download_thread.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>

#include <functional>
#include <memory>
#include <vector>

namespace {

bool is_https(const QUrl &url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && !url.host().isEmpty();
}

// Content-Length as a whole number: digits only, no sign, no blanks inside.
bool parse_length(const QByteArray &raw, qint64 *length)
{
    const QByteArray value = raw.trimmed();
    if (value.isEmpty())
        return false;
    for (char c : value) {
        if (c < '0' || c > '9')
            return false;
    }
    bool ok = false;
    *length = value.toLongLong(&ok);
    return ok;
}

} // namespace

AsyncDownloadThread::AsyncDownloadThread(const QString &url, const QString &save_path, const QSslConfiguration &ssl)
    : QThread(nullptr)
    , m_url(url)
    , m_save_path(save_path)
    , m_ssl(ssl)
{
    m_ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
}

AsyncDownloadThread::~AsyncDownloadThread()
{
    cancel();
    wait();
}

void AsyncDownloadThread::cancel()
{
    m_cancelled = true;
    exit(); // ends every event loop running on the worker thread, ours included
}

void AsyncDownloadThread::run()
{
    QNetworkAccessManager client;
    download_file(client);
}

void AsyncDownloadThread::download_file(QNetworkAccessManager &client)
{
    const QUrl url(m_url, QUrl::StrictMode);
    if (!is_https(url)) {
        emit download_error(QStringLiteral("%1 is not an HTTPS address; nothing was requested.").arg(m_url));
        return;
    }

    QEventLoop loop;
    // Every response of the redirect chain; the last is the current one. They are given up
    // together at the end, never from inside one of their own signals.
    std::vector<std::unique_ptr<QNetworkReply>> replies;
    int redirects = 0;
    QFile file(m_save_path);
    qint64 total = 0;
    bool file_open = false;
    bool finished = false;
    QString failure;

    auto fail = [&](const QString &description) {
        if (finished)
            return;
        finished = true;
        failure = description;
        loop.quit();
    };

    auto error_status = [&](QNetworkReply *reply) -> bool {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 400)
            return false;
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        fail(QStringLiteral("The server answered %1 %2 for %3.").arg(status).arg(reason, reply->url().toString()));
        return true;
    };

    auto is_redirect = [](QNetworkReply *reply) {
        return reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
    };

    // Once the final response's head is in: status check, size, then the archive file.
    auto begin_body = [&](QNetworkReply *reply) -> bool {
        if (file_open)
            return true;
        if (error_status(reply))
            return false;
        total = 0;
        if (reply->hasRawHeader("Content-Length") && !parse_length(reply->rawHeader("Content-Length"), &total)) {
            fail(QStringLiteral("The server's Content-Length \"%1\" is not a whole number.")
                     .arg(QString::fromLatin1(reply->rawHeader("Content-Length"))));
            return false;
        }
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            fail(QStringLiteral("%1 cannot be created: %2")
                     .arg(QDir::toNativeSeparators(m_save_path), file.errorString()));
            return false;
        }
        file_open = true;
        return true;
    };

    auto take_pieces = [&](QNetworkReply *reply) {
        if (finished || m_cancelled)
            return;
        if (is_redirect(reply)) {
            reply->readAll(); // the redirect's own body is not the archive
            return;
        }
        if (!begin_body(reply))
            return;
        while (reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(qMin(reply->bytesAvailable(), max_piece_size));
            if (file.write(piece) != piece.size() || !file.flush()) {
                fail(QStringLiteral("%1 cannot be written: %2")
                         .arg(QDir::toNativeSeparators(m_save_path), file.errorString()));
                return;
            }
            if (m_cancelled)
                return;
            emit update_progress(file.pos(), total);
        }
    };

    std::function<void(const QUrl &)> send;
    auto on_finished = [&](QNetworkReply *reply) {
        if (finished || m_cancelled)
            return;
        if (reply->error() != QNetworkReply::NoError) {
            if (error_status(reply))
                return;
            if (reply->error() == QNetworkReply::OperationCanceledError)
                fail(QStringLiteral("The server at %1 sent nothing for %2 seconds.")
                         .arg(reply->url().host())
                         .arg(inactivity_timeout_ms / 1000));
            else
                fail(reply->errorString());
            return;
        }
        if (is_redirect(reply)) {
            const QUrl target = reply->url().resolved(
                reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
            if (redirects == max_redirects)
                fail(QStringLiteral("The server redirected more than %1 times.").arg(max_redirects));
            else if (!is_https(target))
                fail(QStringLiteral("The server redirected to %1, which is not an HTTPS address.")
                         .arg(target.toString()));
            else {
                ++redirects;
                send(target);
            }
            return;
        }
        take_pieces(reply);
        if (finished)
            return;
        finished = true;
        loop.quit();
    };

    send = [&](const QUrl &target) {
        QNetworkRequest request(target);
        request.setSslConfiguration(m_ssl);
        // Redirects are followed here, one by one, so that each target is checked first.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(inactivity_timeout_ms);
        QNetworkReply *reply = client.get(request);
        replies.emplace_back(reply);
        reply->setReadBufferSize(max_piece_size);
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&, reply] { take_pieces(reply); });
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] { on_finished(reply); });
    };

    send(url);
    if (!m_cancelled)
        loop.exec();

    // Give up the responses before anything else, so that none of their signals reaches the
    // handlers above any more.
    for (auto &reply : replies) {
        reply->disconnect();
        if (!reply->isFinished())
            reply->abort();
    }
    replies.clear();
    file.close();

    if (m_cancelled)
        return;
    if (failure.isEmpty())
        emit download_complete(m_save_path);
    else
        emit download_error(failure);
}
