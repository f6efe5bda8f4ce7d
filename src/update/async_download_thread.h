#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QThread>

#include <atomic>

class QNetworkAccessManager;

// Downloads one update archive on a thread of its own. run() opens its own network client and
// event loop and streams the body into `save_path` piece by piece. The signals are emitted on the
// worker thread; receivers on the user-interface thread get them queued, in emission order.
// A finished download emits exactly one of download_complete and download_error; a cancelled one
// emits nothing more.
class AsyncDownloadThread : public QThread
{
    Q_OBJECT

public:
    // The most of the body held in memory at once.
    static constexpr qint64 max_piece_size = 52428800;
    // Limit for connecting and for the gap between two pieces of data; the whole transfer has none.
    static constexpr int inactivity_timeout_ms = 30000;
    static constexpr int max_redirects = 10;

    // The server's certificate is verified against the CA certificates of `ssl` (the system's by
    // default); verification cannot be switched off through it.
    AsyncDownloadThread(const QString &url, const QString &save_path,
                        const QSslConfiguration &ssl = QSslConfiguration::defaultConfiguration());
    // Cancels a running download and waits for the thread to finish.
    ~AsyncDownloadThread() override;

    const QString &url() const { return m_url; }
    const QString &save_path() const { return m_save_path; }

    // Stops the transfer at once; no signal follows. Callable from any thread.
    void cancel();

signals:
    // Bytes written to the archive so far, and the size the server announced (0: none).
    void update_progress(qint64 written, qint64 total);
    void download_complete(const QString &save_path);
    void download_error(const QString &description);

protected:
    void run() override;

private:
    void download_file(QNetworkAccessManager &client);

    const QString m_url;
    const QString m_save_path;
    QSslConfiguration m_ssl;
    std::atomic_bool m_cancelled{false};
};
