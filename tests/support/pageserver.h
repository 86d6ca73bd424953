// A small HTTP/1.1 page server on loopback for the tests: fixed routes, every request recorded.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <functional>

struct PageRequest {
    QByteArray method;
    QByteArray path; // with the query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const;
};

struct PageResponse {
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Close the connection without answering.
    bool drop = false;
};

class PageServer : public QObject {
    Q_OBJECT
public:
    explicit PageServer(QObject *parent = nullptr);
    // Listens on 127.0.0.1 on a free port.
    bool start();
    quint16 port() const;
    QByteArray base() const; // "http://127.0.0.1:<port>"

    void route(const QByteArray &path, const PageResponse &r);
    void route(const QByteArray &path, std::function<PageResponse(const PageRequest &)> handler);
    // A page with a title and a script that reports its first paint as "/painted?<tag>".
    static QByteArray page(const QByteArray &tag, const QByteArray &extraBody = QByteArray());

    QList<PageRequest> requests() const { return m_requests; }
    // Requests whose path (without the query) equals path.
    QList<PageRequest> requestsFor(const QByteArray &path) const;
    // Runs the event loop until a request for path (exact match with the query, or without it
    // when the argument has none) has come, or the timeout passed.
    bool waitFor(const QByteArray &path, int timeoutMs = 20000);
    void clear() { m_requests.clear(); }

signals:
    void requested(const PageRequest &req);

private:
    void onConnection();
    QTcpServer m_server;
    QHash<QByteArray, std::function<PageResponse(const PageRequest &)>> m_routes;
    QList<PageRequest> m_requests;
};
