// DemoServer.h: what the smoke tests share: the demo catalogue's Java application started as a
// real process on a free local port.
#pragma once
#include <QString>
#include <QStringList>

#include <chrono>

#include "HttpTestSupport.h"
#include "TestSupport.h"
#include "platform/ChildProcess.h"

inline QString DemoCatalogDir() { return QStringLiteral(BL_DEMO_CATALOG_DIR); }

// The Java application of the demo catalogue, started the way the launcher starts it.
class TDemoServer {
public:
    explicit TDemoServer(QStringList ExtraArgs = {}) {
        FPort = FreeLocalPort();
        FContext = QStringLiteral("smoke%1").arg(FPort);
        FArguments = {QStringLiteral("-Djava.library.path=lib"), QStringLiteral("-classpath"), QStringLiteral("lib/*"),
                      QStringLiteral("com.brenlow.apps.etk.viewer.FrameworkMain"),
                      QStringLiteral("-Dbl_forceWebApp=true"), QStringLiteral("-args"),
                      QStringLiteral("embeddedWebAppBrowserMode=none"),
                      QStringLiteral("embeddedWebAppPort=%1").arg(FPort),
                      QStringLiteral("embeddedWebAppContext=") + FContext,
                      QStringLiteral("openconfig=\"%1/Etk.blk\"").arg(DemoCatalogDir())};
        FArguments += ExtraArgs;
    }

    ~TDemoServer() { FJava.Terminate(1); }

    Platform::TResult Start() { return FJava.Start(Java(), FArguments, DemoCatalogDir()); }

    // Polls the start URL until it answers 200 or the Java process has ended.
    bool WaitReady(std::chrono::milliseconds Timeout = std::chrono::seconds(30)) {
        return WaitFor([this] { return !FJava.Running() || HttpGet(AppUrl(), true).Status == 200; }, Timeout) &&
               FJava.Running();
    }

    static QString Java() { return DemoCatalogDir() + QStringLiteral("/jre/bin/java"); }
    QStringList Arguments() const { return FArguments; }
    QString BaseUrl() const { return QStringLiteral("http://localhost:%1/%2").arg(FPort).arg(FContext); }
    QString AppUrl() const { return BaseUrl() + QStringLiteral("/app"); }
    QString Context() const { return FContext; }
    // Replaces everything after the main class (the options and the application arguments).
    void SetTail(const QStringList& Tail) {
        FArguments = FArguments.mid(0, FArguments.indexOf(QStringLiteral("com.brenlow.apps.etk.viewer.FrameworkMain")) + 1) + Tail;
    }
    int Port() const { return FPort; }
    Platform::TChildProcess& Process() { return FJava; }

private:
    int FPort = 0;
    QString FContext;
    QStringList FArguments;
    Platform::TChildProcess FJava;
};
