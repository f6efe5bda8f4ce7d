#pragma once

#include <QByteArray>
#include <QTcpServer>

// Answers every request on 127.0.0.1 with one fixed run of bytes and closes, for response heads
// that HttpsTestServer does not write (no Content-Length, a broken one). Uses the same throwaway
// certificate, so HttpsTestServer::client_configuration() trusts it.
class RawHttpsServer : public QTcpServer
{
public:
    bool start(const QByteArray &answer);
    QUrl url(const QString &path) const;
    int requests() const { return m_requests; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QByteArray m_answer;
    int m_requests = 0;
};
