/*
 * Answers HTTP requests on loopback from a table of handlers keyed by path, and keeps a record of
 * what was asked. Bytes from each socket gather in a buffer of its own until a request is
 * complete; it is then recorded, announced through the signal, and answered. Tests register
 * routes, start the server, and later query or wait on the record, which grows until it is
 * cleared.
 */
#include "pageserver.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

QByteArray PageRequest::header(const QByteArray &name) const
{
    // The first match wins when a header is repeated. A missing header and one with an empty value
    // both give an empty array.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

PageServer::PageServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &PageServer::onConnection);
}

// Port 0 lets the system pick a free port, so port() and base() are useful only after this has
// returned true.
bool PageServer::start() { return m_server.listen(QHostAddress::LocalHost, 0); }
quint16 PageServer::port() const { return m_server.serverPort(); }
QByteArray PageServer::base() const { return "http://127.0.0.1:" + QByteArray::number(port()); }

void PageServer::route(const QByteArray &path, const PageResponse &r)
{
    // The response is copied into the handler, and a second route for the same path replaces the
    // first.
    m_routes.insert(path, [r](const PageRequest &) { return r; });
}

void PageServer::route(const QByteArray &path, std::function<PageResponse(const PageRequest &)> handler)
{
    m_routes.insert(path, std::move(handler));
}

QByteArray PageServer::page(const QByteArray &tag, const QByteArray &extraBody)
{
    return "<!doctype html><html><head><meta charset=utf-8><title>" + tag +
           "</title></head><body style='margin:0;background:#2a6'><h1>" + tag + "</h1>" + extraBody +
           "<script>requestAnimationFrame(function(){requestAnimationFrame(function(){"
           "fetch('/painted?" + tag + "').catch(function(){});});});</script></body></html>";
}

QList<PageRequest> PageServer::requestsFor(const QByteArray &path) const
{
    QList<PageRequest> out;
    for (const auto &r : m_requests) {
        QByteArray p = r.path;
        int q = p.indexOf('?');
        if (q >= 0) p.truncate(q);
        if (p == path) out << r;
    }
    return out;
}

bool PageServer::waitFor(const QByteArray &path, int timeoutMs)
{
    // Searches the whole record, so a request that came before the call counts too. "/painted"
    // matches a recorded "/painted?a", but "/painted?b" does not.
    auto seen = [&] {
        for (const auto &r : m_requests) {
            if (r.path == path) return true;
            if (!path.contains('?')) {
                QByteArray p = r.path;
                int q = p.indexOf('?');
                if (q >= 0) p.truncate(q);
                if (p == path) return true;
            }
        }
        return false;
    };
    QDeadlineTimer deadline(timeoutMs);
    // The record is checked before the deadline, so a zero timeout still succeeds for a request
    // already recorded. qWait keeps events running, which lets the sockets be served meanwhile.
    while (!seen()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(20);
    }
    return true;
}

void PageServer::onConnection()
{
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        auto *buf = new QByteArray;
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QObject::destroyed, [buf] { delete buf; });
        connect(s, &QTcpSocket::readyRead, this, [this, s, buf] {
            buf->append(s->readAll());
            // One read may hold several requests, or only part of one.
            for (;;) {
                int end = buf->indexOf("\r\n\r\n");
                if (end < 0) return;
                PageRequest req;
                const QList<QByteArray> lines = buf->left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                req.method = first.value(0);
                req.path = first.value(1);
                qsizetype length = 0;
                for (int i = 1; i < lines.size(); ++i) {
                    int c = lines[i].indexOf(':');
                    if (c <= 0) continue;
                    QByteArray k = lines[i].left(c).trimmed(), v = lines[i].mid(c + 1).trimmed();
                    if (k.compare("content-length", Qt::CaseInsensitive) == 0) length = v.toLongLong();
                    req.headers.append({k, v});
                }
                // With end at 50 and a length of 10, 64 bytes are needed. Until then the buffer
                // stays whole and the headers are parsed again on the next read.
                if (buf->size() < end + 4 + length) return;
                req.body = buf->mid(end + 4, length);
                buf->remove(0, end + 4 + length);
                m_requests.append(req);
                emit requested(req);

                QByteArray p = req.path;
                int q = p.indexOf('?');
                if (q >= 0) p.truncate(q);
                PageResponse r;
                // Registered routes come before the built-in answers, so a test can override
                // "/painted". The handler still sees the query in req.path.
                if (m_routes.contains(p)) {
                    r = m_routes.value(p)(req);
                } else if (p == "/painted" || p == "/favicon.ico") {
                    r.status = 204;
                } else {
                    r.status = 404;
                    r.body = "<!doctype html><title>404</title>not found";
                }
                if (r.drop) {
                    s->abort();
                    return;
                }
                QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
                out += "Content-Type: " + r.contentType + "\r\n";
                out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
                for (const auto &h : r.headers) out += h.first + ": " + h.second + "\r\n";
                out += "Connection: keep-alive\r\n\r\n";
                s->write(out + r.body);
            }
        });
    }
}
