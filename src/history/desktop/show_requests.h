#pragma once

#include "common/locked_file.h"

#include <QObject>
#include <QString>

#include <memory>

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
    // unless absolute), from a short hash of the store's absolute path and the user's home
    // folder. On Unix it is the path of a socket in a folder only this user can enter:
    // $XDG_RUNTIME_DIR, or "snippora-<uid>" (mode 0700) in the temporary folder; empty when
    // neither is fit (made by another user, open to others), with the reason in *problem.
    static QString server_name(const QString &store_path, QString *problem = nullptr);

    // Starts answering requests for the store. Returns false when another instance already
    // answers for it (quietly), or when it cannot listen (then *problem says why). A name left
    // behind by an instance that died is taken over. While it runs, it holds a lock beside the
    // socket that tells `--show` a running instance from none, and listens again should its
    // server stop.
    bool listen(const QString &store_path, QString *problem = nullptr);
    bool is_listening() const;

    // Asks the instance that answers for the store to bring up its window. Nobody: no instance
    // runs on the store (none holds its lock, none answers). NoAnswer: one runs but did not
    // answer within `busy_timeout_ms` (it is busy, or hung).
    enum class Sent { Answered, Nobody, NoAnswer };
    static Sent send_show(const QString &store_path, int busy_timeout_ms);

signals:
    void show_requested();
    // The server had stopped (say, no descriptors were left) and listens again, or cannot.
    void listening_again(bool ok, const QString &problem);

private:
    void take_connections();
    void answer(QLocalSocket *socket);
    void check_listening();

    QLocalServer *m_server;
    QString m_store_path;
    std::unique_ptr<files::LockedFile> m_running; // held while this instance answers
    int m_connections = 0;
    bool m_relisten_failed = false;
};

} // namespace history
