// HttpTestSupport.h: the one HTTP client of the tests, for the loopback servers they start, and a free
// local port for such a server. Suites that include it link Qt Network.
#pragma once
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <memory>

#include "TestSupport.h"

struct THttpAnswer {
    int Status = 0;  // 0: no answer (refused, timed out)
    QByteArray Body;
    QByteArray Location;
};

// A GET without a proxy that does not follow redirects unless Follow is set (as the launcher's
// readiness probe does). Qt events are processed while it waits.
inline THttpAnswer HttpGet(const QString& Url, bool Follow = false,
                           std::chrono::milliseconds Timeout = std::chrono::seconds(10)) {
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request{QUrl(Url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         Follow ? QNetworkRequest::NoLessSafeRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(Timeout.count()));
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    WaitFor([&] { return reply->isFinished(); }, Timeout + std::chrono::seconds(1));
    THttpAnswer answer;
    answer.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.Body = reply->readAll();
    answer.Location = reply->rawHeader("Location");
    return answer;
}

// A local port nobody listens on at the moment of the call.
inline int FreeLocalPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}
