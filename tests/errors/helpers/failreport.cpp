// A process that reports exceptions with the application-wide handler, with its own fresh log. The
// scenario is the first argument; the environment (registry root, folders) comes from the test.
//   append <file> <count> <rotate above> <tag>: appends count reports "<tag> <n>" to the failure log
//   report <plain|abort|empty>: throws such an exception and reports it (shown through the headless
//     presenter, which writes "[dialog] ..." to standard error)
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "errors/BLExceptions.h"
#include "logging/BLLogging.h"
#include "util/Exception.h"

namespace {

[[noreturn]] __attribute__((noinline)) void ThrowForReport(const QString& Kind) {
    if (Kind == QLatin1String("abort"))
        throw EAbort(QStringLiteral("Vorgang abgebrochen"));
    if (Kind == QLatin1String("empty"))
        throw Exception(QString());
    throw EStreamError(QStringLiteral("Datei kaputt"));
}

}  // namespace

int main(int argc, char** argv) {
    const QString scenario = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    int exitCode = 0;
    if (scenario == QLatin1String("append") && argc > 5) {
        const TNVKFailLog log(QString::fromLocal8Bit(argv[2]), std::atoll(argv[4]));
        const int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i)
            if (!log.Append({QStringLiteral("%1 %2").arg(QString::fromLocal8Bit(argv[5])).arg(i)}))
                exitCode = 1;
    } else if (scenario == QLatin1String("report") && argc > 2) {
        TExceptionHandler handler;
        try {
            ThrowForReport(QString::fromLocal8Bit(argv[2]));
        } catch (...) {
            ReportCurrentException(true);
        }
    } else {
        std::fprintf(stderr, "unknown scenario\n");
        return 2;
    }
    FinalizeLogging();
    return exitCode;
}
