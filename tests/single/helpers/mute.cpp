// Plays a running instance that hangs: takes the instance lock for its -AppName: and listens on the
// socket, but never accepts or answers (the kernel still completes the connections). Writes "ready"
// and waits until its standard input closes.
#include <QCoreApplication>
#include <QLocalServer>
#include <cstdio>

#include "host/SingleInstance.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    InitSingleInstance(GetSwitchValue(QStringLiteral("AppName:")));
    TSingleInstanceMutex mutex;
    if (!mutex.Owned())
        return 2;
    QLocalServer server;
    QLocalServer::removeServer(SingleInstanceSocketName());
    if (!server.listen(SingleInstanceSocketName()))
        return 3;
    std::printf("ready\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
