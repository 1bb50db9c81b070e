// BLExceptions.h: the application-wide exception handler. An exception that escapes an event handler
// (or any boundary that calls ReportCurrentException) is written with the stack of its throw to the
// diagnostic log and to the failure log "NVKFail.log" in the user's personal folder, then shown
// through the presenter. Reporting never raises: failure-log errors go to the log's failure reporter.
// ReportException may run on any thread; the presenter brings its message to the GUI thread.
#pragma once
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>

// E's message: the German text of our own exceptions, what() of others.
QString ExceptionMessage(const std::exception& E);

// The failure log: several processes append to it at once (two catalogues, a crashing helper), so
// each report is one append under a lock that also covers the rotation.
class TNVKFailLog {
public:
    static constexpr qint64 DefaultMaxSize = 1048576;
    // RotateAbove: a file larger than this is moved to RotatedFileName before the next report.
    explicit TNVKFailLog(const QString& FileName = DefaultFileName(), qint64 RotateAbove = DefaultMaxSize);

    // "NVKFail.log" in the personal folder (local application data by default), else in Documents,
    // else in the current folder.
    static QString DefaultFileName();
    const QString& FileName() const { return FFileName; }
    // The file name with "_2" before the extension.
    QString RotatedFileName() const;
    // Appends the report (time line, rule, Lines, empty line) in UTF-16 little endian; a new file
    // starts with the byte-order mark. False when it could not be written (reported once per process).
    bool Append(const QStringList& Lines) const;

private:
    QString FFileName;
    qint64 FRotateAbove = DefaultMaxSize;
};

// The report of E: logged as one tmlError on lcApplication, appended to the failure log and, when
// Show is set and E is no EAbort, shown, unless the message of another report is on screen then.
// Nothing happens when E's message is empty.
void ReportException(const std::exception& E, bool Show);
// The same for the exception being handled; call it inside a catch block only. An exception that
// is no std::exception is reported with a generic text.
void ReportCurrentException(bool Show);

// Set-up and end of the handler, one object for the life of the program: switches on the recording
// of each throw's stack (for the report) and off again. The GUI application routes exceptions that
// escape event handlers to ReportCurrentException.
class TExceptionHandler {
public:
    TExceptionHandler();
    ~TExceptionHandler();
    TExceptionHandler(const TExceptionHandler&) = delete;
    TExceptionHandler& operator=(const TExceptionHandler&) = delete;

private:
    bool FTracking = false;
};
