#include "platform/ProcessPriority.h"

#include <cerrno>
#include <sys/resource.h>

namespace Platform {

int ProcessPriority() {
    // -1 is a valid nice value: only errno tells a failure apart.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}

TResult SetProcessPriority(int Nice) {
    if (setpriority(PRIO_PROCESS, 0, Nice) != 0)
        return TResult::FromErrno(errno, QStringLiteral("setpriority"));
    return TResult::Ok();
}

}  // namespace Platform
