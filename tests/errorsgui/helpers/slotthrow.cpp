// A GUI program whose slot throws: the application object must report the exception and keep its
// event loop running. Prints "alive=1" from a later event, then ends with 0.
#include <QObject>
#include <QTimer>
#include <cstdio>

#include "errors/BLApplication.h"
#include "errors/BLExceptions.h"
#include "logging/BLLogging.h"
#include "util/Exception.h"

namespace {

[[noreturn]] __attribute__((noinline)) void ThrowingSlot() {
    throw EStreamError(QStringLiteral("Fehler im Slot"));
}

}  // namespace

int main(int argc, char** argv) {
    TBLApplication app(argc, argv);
    TExceptionHandler handler;
    QObject context;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &context, [] { ThrowingSlot(); });
    timer.start(0);
    // Queued behind the timer's event: runs only when the loop survived the exception.
    QTimer::singleShot(50, &context, [] {
        std::printf("alive=1\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    const int code = TBLApplication::exec();
    FinalizeLogging();
    return code;
}
