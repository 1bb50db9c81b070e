// Result.h: the one result of the platform layer's file, lock, registry and process operations:
// a status that cannot be mistaken for success, the errno of the failing call and a text for people.
// Any thread; building a result never fails and never throws.
#pragma once
#include <QString>

namespace Platform {

enum class TStatus : int {
    stOk = 0,
    stLocked = 1,        // another open file or process holds a conflicting lock
    stNotFound = 2,      // the file, folder, key or value does not exist
    stAccessDenied = 3,  // refused by permissions, a read-only file or store
    stInvalid = 4,       // the request itself does not fit (a name without any component, no open key)
    stFailed = 5,        // any other failure; ErrorCode and ErrorText say which
};

struct [[nodiscard]] TResult {
    TStatus Status = TStatus::stOk;
    int ErrorCode = 0;  // errno of the failing call; 0 when no OS call failed
    QString ErrorText;  // what failed, with the OS text; empty on success

    explicit operator bool() const { return Status == TStatus::stOk; }

    static TResult Ok() { return {}; }
    // The status errno implies (EWOULDBLOCK locked, ENOENT not found, EACCES/EPERM/EROFS denied),
    // with the OS text, after Step ("open", "rename …") when one is given.
    static TResult FromErrno(int Error, const QString& Step = {});
    static TResult Failure(TStatus Status, const QString& Text) { return {Status, 0, Text}; }
};

// The OS text for an errno value.
QString LastErrorText(int ErrorCode);

}  // namespace Platform
