// A small HTTP server for the HTTP client's tests: prints "port=<n>" and serves until it is killed.
//   /file/<bytes>      200 with that many bytes of a fixed pattern (HEAD: headers only)
//   /redirect/<path>   302 to /<path>
//   /after/<n>/...     503 to the first n requests below /after/<n>/, then 200 (a server still starting)
//   anything else      404
// A request meant for a proxy (an absolute URL) is served by its path, so the server stands in for a
// proxy too. Every request line is appended to the file named by the first argument. A second
// argument is the loopback port to listen on (default: any free one).
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

namespace {

QByteArray Pattern(qint64 Size) {
    QByteArray bytes(Size, Qt::Uninitialized);
    for (qint64 i = 0; i < Size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

void Answer(QTcpSocket* Socket, const QByteArray& RequestLine, const QString& LogFile) {
    QFile log(LogFile);
    if (log.open(QIODevice::Append))
        log.write(RequestLine + '\n');
    const QList<QByteArray> parts = RequestLine.split(' ');
    const QByteArray method = parts.value(0);
    QByteArray path = parts.value(1);
    if (path.startsWith("http://"))
        path = path.mid(path.indexOf('/', 7));
    QByteArray head;
    QByteArray body;
    if (path.startsWith("/file/")) {
        body = Pattern(path.mid(6).toLongLong());
        head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    } else if (path.startsWith("/redirect/")) {
        head = "HTTP/1.1 302 Found\r\nLocation: /" + path.mid(10) + "\r\n";
    } else if (path.startsWith("/after/")) {
        static QHash<QByteArray, int> answered;  // requests so far, per /after/<n>/
        const QByteArray count = path.mid(7, path.indexOf('/', 7) - 7);
        if (answered[count]++ < count.toInt()) {
            body = "starting";
            head = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n";
        } else {
            body = "<html><head><title>ready</title></head><body>ready</body></html>";
            head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
        }
    } else {
        body = "not here";
        head = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n";
    }
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    Socket->write(head);
    if (method != "HEAD")
        Socket->write(body);
    Socket->disconnectFromHost();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString logFile = app.arguments().value(1);
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, static_cast<quint16>(app.arguments().value(2).toUInt())))
        return 1;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, logFile] {
                buffer->append(socket->readAll());
                if (!buffer->contains("\r\n\r\n"))
                    return;
                Answer(socket, buffer->left(buffer->indexOf("\r\n")), logFile);
                buffer->clear();
            });
        }
    });
    std::printf("port=%d\n", server.serverPort());
    std::fflush(stdout);
    return app.exec();
}
