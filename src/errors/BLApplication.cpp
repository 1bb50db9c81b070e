#include "errors/BLApplication.h"

#include "errors/BLExceptions.h"

TBLApplication::TBLApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

bool TBLApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        ReportCurrentException(true);
    }
    // The event counts as handled: its handler ran as far as it could.
    return true;
}
