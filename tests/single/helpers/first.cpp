// Plays the running instance in a process of its own (tests that need another user): takes the
// instance lock for its -AppName:, listens, writes "ready" and then one line "handover <hex of the
// UTF-8 text>" per hand-over; ends when its standard input closes. Exit code 2: the lock was held,
// 3: it could not listen.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

#include "host/SingleInstance.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    InitSingleInstance(GetSwitchValue(QStringLiteral("AppName:")));
    TSingleInstanceMutex mutex;
    if (!mutex.Owned())
        return 2;
    TSingleInstanceListener listener;
    QObject::connect(&listener, &TSingleInstanceListener::HandOverReceived, &app, [](const QString& Text) {
        std::printf("handover %s\n", Text.toUtf8().toHex().constData());
        std::fflush(stdout);
    });
    if (!listener.Start())
        return 3;
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
