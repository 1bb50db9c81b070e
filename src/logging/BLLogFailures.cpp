#include "logging/BLLogFailures.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdio>
#include <exception>

#include "platform/KnownFolders.h"
#include "util/Exception.h"

namespace {

std::atomic<std::uint32_t>& ReportedKinds() {
    static std::atomic<std::uint32_t> kinds{0};  // bit n set: kind n was reported
    return kinds;
}

const char* FailureText(TLogFailure Kind) {
    switch (Kind) {
    case TLogFailure::lfSettings: return "the log settings could not be read, defaults apply";
    case TLogFailure::lfStart: return "the log could not be started, logging is off";
    case TLogFailure::lfWriter: return "the log writer stopped, later lines are not written";
    case TLogFailure::lfLostMessage: return "a message could not be logged";
    case TLogFailure::lfSetUp: return "the log could not be set up, the program runs without one";
    case TLogFailure::lfStop: return "the log writer could not be stopped";
    case TLogFailure::lfClearOldLogs: return "old log files could not be removed";
    case TLogFailure::lfThrowReport: return "a thrown exception could not be logged";
    case TLogFailure::lfObserver: return "a log observer failed";
    case TLogFailure::lfWriteLine: return "a line could not be written to the log file";
    case TLogFailure::lfFailureLog: return "an exception report could not be written to the failure log";
    }
    return "unknown failure";
}

// The text of the exception being handled; a rethrow is not reported by the first-chance hook.
QString CurrentExceptionText() {
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return QStringLiteral("no exception");
    try {
        std::rethrow_exception(current);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an exception of unknown type");
    }
}

// True only for the first report of Kind in this process.
bool FirstOfItsKind(TLogFailure Kind) {
    const std::uint32_t bit = 1u << static_cast<unsigned>(Kind);
    return (ReportedKinds().fetch_or(bit) & bit) == 0;
}

// Detail is asked for only when the line is written; it may fail for want of memory.
template <typename TDetail>
void WriteReport(TLogFailure Kind, const TDetail& Detail) noexcept {
    try {
        const QByteArray line = (Platform::ExecutableFileName() + QStringLiteral(": logging: ")
                                 + QLatin1String(FailureText(Kind)) + QStringLiteral(": ") + Detail())
                                    .toUtf8()
                                + '\n';
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    } catch (...) {
        // Not even the line could be built (no memory): say at least what failed.
        std::fputs("logging: ", stderr);
        std::fputs(FailureText(Kind), stderr);
        std::fputs("\n", stderr);
    }
    std::fflush(stderr);
}

}  // namespace

void ReportLogFailure(TLogFailure Kind, const QString& Detail) noexcept {
    if (FirstOfItsKind(Kind))
        WriteReport(Kind, [&] { return Detail; });
}

void ReportLogFailure(TLogFailure Kind) noexcept {
    if (FirstOfItsKind(Kind))
        WriteReport(Kind, &CurrentExceptionText);
}
