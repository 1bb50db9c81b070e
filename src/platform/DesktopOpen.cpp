#include "platform/DesktopOpen.h"

#include <QStandardPaths>

#include "platform/ChildProcess.h"

namespace Platform {

TResult OpenWithDesktop(const QString& Target, std::chrono::milliseconds Wait) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return TResult::Failure(TStatus::stNotFound, QStringLiteral("xdg-open not found along PATH"));
    TChildProcess child;
    // The program it opens must outlive us: the user reads the page after the launcher has ended.
    TChildProcessOptions options;
    options.EndWithParent = false;
    if (TResult started = child.Start(opener, {Target}, {}, options); !started)
        return started;
    if (!child.WaitForExit(Wait))
        return TResult::Ok();
    const TExitStatus status = child.ExitStatus();
    if (status.Kind == TExitKind::ekExited && status.Code == 0)
        return TResult::Ok();
    return TResult::Failure(TStatus::stFailed, QStringLiteral("xdg-open ") + Target + QStringLiteral(": ") + status.Text());
}

}  // namespace Platform
