// The floor of start to start page loaded: a bare QWebEngineView, created at once, probes URL every
// 20 ms and loads it at the first 200 answer. Prints "loaded <ms>" (since its start) when the page
// has loaded, then stays until it is ended.
#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <cstdio>

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    const QUrl url(QApplication::arguments().value(1));
    QWebEngineView view;
    view.resize(1024, 768);
    view.show();
    QNetworkAccessManager probe;
    QTimer timer;
    timer.setInterval(20);
    bool loading = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QNetworkReply* reply = probe.get(QNetworkRequest(url));
        QObject::connect(reply, &QNetworkReply::finished, [&, reply] {
            reply->deleteLater();
            if (loading || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                return;
            loading = true;
            timer.stop();
            view.load(url);
        });
    });
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool Ok) {
        std::printf("%s %lld\n", Ok ? "loaded" : "failed", static_cast<long long>(clock.elapsed()));
        std::fflush(stdout);
    });
    timer.start();
    return QApplication::exec();
}
