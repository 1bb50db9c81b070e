#include "errors/BLExceptions.h"

#include <QDateTime>
#include <QDir>
#include <QStringEncoder>
#include <atomic>

#include "errors/EtkDialogs.h"
#include "logging/BLLogFailures.h"
#include "logging/BLLogging.h"
#include "platform/ExceptionHook.h"
#include "platform/FileLock.h"
#include "platform/FilePaths.h"
#include "platform/KnownFolders.h"
#include "platform/ProcessInfo.h"
#include "util/Exception.h"

namespace {

// A crashing helper holds the lock only for one append; this bounds the wait for a hung one.
constexpr auto FailLogLockTimeout = std::chrono::seconds(10);

QString JoinedWithLineEnds(const QStringList& Lines) {
    QString text;
    for (const QString& line : Lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// Writes the report to the diagnostic log and the failure log; false when there is nothing to report.
bool Report(const QString& Message, const QString& Stack) {
    if (Message.isEmpty())
        return false;
    QStringList lines{QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm")),
                      Platform::ExecutableFilePath() + QStringLiteral(", [") + Platform::FileVersionText() +
                          QLatin1Char(']'),
                      QString(), Message, QString()};
    if (!Stack.isEmpty())
        lines.append(Stack.split(QLatin1Char('\n')));
    AddToLog(TMessageLogType::tmlError, TLogChannel::lcApplication, QString(), false, JoinedWithLineEnds(lines));
    (void)TNVKFailLog().Append(lines);
    return true;
}

// Reports whose message is on screen now. An exception raised while one is shown (by an event
// handler that runs in the message's own event loop, or by the same fault again) opened one more
// modal message each time, without end; such reports are logged and written, not shown.
std::atomic<int> ReportsOnScreen{0};

template <typename TShow>
void ShowUnlessAReportIsShown(TShow Show) {
    struct TOnScreen {
        const bool First = ReportsOnScreen.fetch_add(1) == 0;
        ~TOnScreen() { ReportsOnScreen.fetch_sub(1); }
    } onScreen;
    if (onScreen.First)
        Show();
}

}  // namespace

QString ExceptionMessage(const std::exception& E) {
    if (const auto* own = dynamic_cast<const Exception*>(&E))
        return own->Message();
    return QString::fromUtf8(E.what());
}

// ---- TNVKFailLog ----

TNVKFailLog::TNVKFailLog(const QString& FileName, qint64 RotateAbove) : FFileName(FileName), FRotateAbove(RotateAbove) {}

QString TNVKFailLog::DefaultFileName() {
    QString folder = Platform::PersonalFolder(Platform::TPersonalFolderType::pftAppData, Platform::DocumentsFolder());
    if (folder.isEmpty())
        folder = QDir::currentPath();
    return Platform::IncludeTrailingPathDelimiter(folder) + QStringLiteral("NVKFail.log");
}

QString TNVKFailLog::RotatedFileName() const {
    const QString extension = Platform::ExtractFileExt(FFileName);
    return FFileName.chopped(extension.size()) + QStringLiteral("_2") + extension;
}

bool TNVKFailLog::Append(const QStringList& Lines) const {
    const QString text = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                         QStringLiteral("\r\n") + QString(40, QLatin1Char('-')) + QStringLiteral("\r\n") +
                         Lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n");
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    const QByteArray bytes = encoder.encode(text);
    const Platform::TSharedAppendFile file{FFileName, FFileName + QStringLiteral(".lock"), RotatedFileName(),
                                           FRotateAbove, QByteArrayLiteral("\xFF\xFE")};
    const QString folder = Platform::ExtractFilePath(FFileName);
    if (!folder.isEmpty() && !Platform::ForceFolders(folder)) {
        ReportLogFailure(TLogFailure::lfFailureLog, QStringLiteral("cannot create ") + folder);
        return false;
    }
    if (const Platform::TResult result = Platform::AppendToSharedFile(file, bytes, FailLogLockTimeout); !result) {
        ReportLogFailure(TLogFailure::lfFailureLog, result.ErrorText);
        return false;
    }
    return true;
}

// ---- reports ----

void ReportException(const std::exception& E, bool Show) {
    // Taken first: whatever the report throws and catches on its way would replace the record.
    const QString stack = Platform::LastThrowStackText(&E);
    if (Report(ExceptionMessage(E), stack) && Show && !dynamic_cast<const EAbort*>(&E))
        ShowUnlessAReportIsShown([&] { ShowException(E); });
}

void ReportCurrentException(bool Show) {
    if (!std::current_exception())
        return;
    try {
        throw;
    } catch (const std::exception& e) {
        ReportException(e, Show);
    } catch (...) {
        // Nothing to ask such an object for; the stack of its throw still says where it came from.
        const QString message = QStringLiteral("Unbekannte Ausnahme (kein std::exception)");
        if (Report(message, Platform::LastThrowStackText()) && Show)
            ShowUnlessAReportIsShown([&] { ShowError(message); });
    }
}

// ---- TExceptionHandler ----

TExceptionHandler::TExceptionHandler() {
    if (Platform::ExecutableFileName().toLower() == QLatin1String("bds.exe"))
        return;
    Platform::SetExceptionTracking(true);
    FTracking = true;
}

TExceptionHandler::~TExceptionHandler() {
    if (FTracking)
        Platform::SetExceptionTracking(false);
}
