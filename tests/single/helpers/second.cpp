// Plays a second start of the launcher. "activate": the routines as the start controller calls
// them once it has chosen single-instance handling; "run": the controller's own choice first (an
// elevated process never takes part); "force": only the request to come to the front.
// Exit code 0: a running instance took over; 3: this start goes on with a window of its own.
#include <QCoreApplication>
#include <cstring>

#include "host/SingleInstance.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool run = argc > 1 && std::strcmp(argv[1], "run") == 0;
    const bool force = argc > 1 && std::strcmp(argv[1], "force") == 0;
    if (run && !UseSingleInstance())
        return 3;
    const QString appName = GetSwitchValue(QStringLiteral("AppName:"));
    InitSingleInstance(appName);
    return ActivateRunningInstance({}, force) ? 0 : 3;
}
