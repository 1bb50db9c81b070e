/*
 * Maps an errno value to a TStatus and pairs it with the strerror text, put after the failing step
 * when one is named.
 */
#include "platform/Result.h"

#include <cerrno>
#include <cstring>

namespace Platform {

QString LastErrorText(int ErrorCode) { return QString::fromLocal8Bit(std::strerror(ErrorCode)); }

TResult TResult::FromErrno(int Error, const QString& Step) {
    TStatus status = TStatus::stFailed;
    switch (Error) {
    case EWOULDBLOCK:
        status = TStatus::stLocked;
        break;
    case ENOENT:
    case ENOTDIR:
        status = TStatus::stNotFound;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        status = TStatus::stAccessDenied;
        break;
    // Unlisted errno values keep stFailed; the errno itself is still returned in ErrorCode.
    default:
        break;
    }
    const QString text = LastErrorText(Error);
    return {status, Error, Step.isEmpty() ? text : Step + QStringLiteral(": ") + text};
}

}  // namespace Platform
