#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace history {

// "Bring up your window" requests between instances that share a history store: the running
// instance listens on a local socket (a named pipe on Windows) whose name follows from the
// store's path, and `snippora --show` asks it.
class ShowRequests : public QObject
{
    Q_OBJECT

public:
    explicit ShowRequests(QObject *parent = nullptr);
    ~ShowRequests() override;

    // The local server name for the store at `store_path` (relative to the working directory
    // unless absolute): a short hash of the store's absolute path and the user's home folder,
    // valid as a socket and pipe name everywhere.
    static QString server_name(const QString &store_path);

    // Starts answering requests for the store. Returns false, quietly, when another instance
    // already answers for it. A name left behind by an instance that died is taken over.
    bool listen(const QString &store_path);
    bool is_listening() const;

    // Asks the instance that answers for the store to bring up its window. True once it
    // answered; false at once when nobody listens, or when no answer came within `timeout_ms`.
    static bool send_show(const QString &store_path, int timeout_ms);

signals:
    void show_requested();

private:
    void take_connections();
    void answer(QLocalSocket *socket);

    QLocalServer *m_server;
};

} // namespace history
