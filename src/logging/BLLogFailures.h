// BLLogFailures.h: the last resort for the log's own failures. The log never raises to the code that
// wanted to log; what went wrong inside it is said here instead, on standard error, once per kind
// of failure for the life of the process (a broken log must not flood the terminal). Any thread.
#pragma once
#include <QString>
#include <cstdint>

// Kinds of failure; each is reported at most once per process. Values are bit numbers.
enum class TLogFailure : std::uint8_t {
    lfSettings = 0,      // the settings could not be read: defaults apply
    lfStart = 1,         // the writer could not be started (no writable folder at all): logging is off
    lfWriter = 2,        // the background writer stopped: later lines stay unwritten
    lfLostMessage = 3,   // a message could not be filtered or queued: it is lost
    lfSetUp = 4,         // the process-wide log could not be created: the program runs without one
    lfStop = 5,          // the writer could not be stopped at program end
    lfClearOldLogs = 6,  // old log files could not be removed
    lfThrowReport = 7,   // a thrown exception could not be logged
    lfObserver = 8,      // an OnLog observer raised
    lfWriteLine = 9,     // a line could not be written to the log file: it is lost
    lfFailureLog = 10,   // an exception report could not be written to the failure log
};

// Writes "<program>: logging: <what failed>: <Detail>" to standard error the first time Kind fails,
// and nothing later. Never raises.
void ReportLogFailure(TLogFailure Kind, const QString& Detail) noexcept;
// The same inside a catch block, with the text of the exception being handled as the detail.
void ReportLogFailure(TLogFailure Kind) noexcept;
