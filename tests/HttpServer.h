// HttpServer.h: the HTTP server of the HTTP client's tests, a helper process on a loopback port (see
// platform/helpers/httpserver.cpp). Works with and without a Qt event loop.
#pragma once
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "TestSupport.h"

class THttpServer {
public:
    explicit THttpServer(const QString& RequestLog) : FRequestLog(RequestLog) {}
    ~THttpServer() {
        FProcess.kill();
        FProcess.waitForFinished();
    }
    bool Start() {
        FProcess.start(QStringLiteral(BL_HELPERS_DIR "/platform_httpserver"), {FRequestLog});
        // Reads the pipe itself: the platform tests run no event loop that would.
        if (!WaitFor([&] { return FProcess.canReadLine() || (FProcess.waitForReadyRead(10) && FProcess.canReadLine()); }))
            return false;
        const QByteArray line = FProcess.readLine().trimmed();
        FPort = line.startsWith("port=") ? line.mid(5).toInt() : 0;
        return FPort > 0;
    }
    int Port() const { return FPort; }
    // What /file/<Size> serves.
    static QByteArray FileBytes(qint64 Size) {
        QByteArray bytes(Size, Qt::Uninitialized);
        for (qint64 i = 0; i < Size; ++i)
            bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
        return bytes;
    }
    QString Url(const QString& Path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(Path); }
    // The request lines received so far.
    QStringList Requests() const {
        QFile log(FRequestLog);
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QString FRequestLog;
    QProcess FProcess;
    int FPort = 0;
};
