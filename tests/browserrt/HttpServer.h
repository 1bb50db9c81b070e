// HttpServer.h: the download tests' HTTP server, a helper process (see helpers/httpserver.cpp).
#pragma once
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "TestSupport.h"

// Start must succeed before Url gives a usable address; until then the port is 0.
class THttpServer {
public:
    explicit THttpServer(const QString& RequestLog) : FRequestLog(RequestLog) {}
    // Killing and waiting keeps the server from outliving the test that made it.
    ~THttpServer() {
        FProcess.kill();
        FProcess.waitForFinished();
    }
    bool Start() {
        FProcess.start(QStringLiteral(BL_HELPERS_DIR "/browserrt_httpserver"), {FRequestLog});
        if (!WaitFor([&] { return FProcess.canReadLine(); }))
            return false;
        const QByteArray line = FProcess.readLine().trimmed();
        // Only a first line such as "port=8080" gives a port, 8080 here; any other line gives 0,
        // so Start returns false.
        FPort = line.startsWith("port=") ? line.mid(5).toInt() : 0;
        return FPort > 0;
    }
    QString Url(const QString& Path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(Path); }
    // The request lines received so far.
    QStringList Requests() const {
        QFile log(FRequestLog);
        // A log that does not exist yet reads as no requests received.
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QString FRequestLog;
    QProcess FProcess;
    int FPort = 0;
};
