// Plays a process that knows a running instance's socket: connects to the socket given as the first
// argument and hands over its own command line. Exit code 0: accepted; 1: could not connect;
// 2: rejected or not answered.
#include <QCoreApplication>
#include <QLocalSocket>

#include "host/SingleInstance.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 1;
    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(argv[1]));
    if (!socket.waitForConnected(5000))
        return 1;
    socket.write(HandOverRequest(PackCommandLine()));
    if (!socket.waitForBytesWritten(5000))
        return 2;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(5000))
            return 2;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == 'A' ? 0 : 2;
}
