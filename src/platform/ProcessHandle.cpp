/*
 * Holds a process through a pid file descriptor from pidfd_open: waiting polls that descriptor,
 * and killing sends its signal through it. FPidFd is -1 whenever no process is open, and every
 * method checks that first.
 */
#include "platform/ProcessHandle.h"

#include <QElapsedTimer>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/PosixIo_p.h"

namespace Platform {

using PosixIo::PidFdOpen;
using PosixIo::PidFdSendSignal;

TProcessHandle::~TProcessHandle() { Close(); }

TResult TProcessHandle::Open(qint64 Pid) {
    Close();
    // Zero and negative ids name no single process, so they are refused before the kernel is
    // asked.
    if (Pid <= 0)
        return TResult::Failure(TStatus::stInvalid, QStringLiteral("pidfd_open: no process id"));
    const int fd = PidFdOpen(static_cast<pid_t>(Pid));
    if (fd < 0)
        return TResult::FromErrno(errno, QStringLiteral("pidfd_open"));
    FPidFd = fd;
    return TResult::Ok();
}

bool TProcessHandle::WaitForExit(std::chrono::milliseconds Timeout) {
    if (FPidFd < 0)
        return true;
    QElapsedTimer clock;
    clock.start();
    // A pid file descriptor becomes readable when its process ends; poll restarts after signals
    // with the time that is left.
    for (;;) {
        // The time left in the budget, recomputed after an interrupted poll: a 500 ms wait
        // interrupted at 200 ms polls about 300 ms more. A negative remainder becomes 0, which
        // makes one last check without waiting.
        const qint64 left = Timeout.count() - clock.elapsed();
        pollfd entry{FPidFd, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(qMax<qint64>(left, 0)));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

TResult TProcessHandle::Kill() {
    if (FPidFd < 0)
        return TResult::Failure(TStatus::stInvalid, QStringLiteral("pidfd_send_signal: no process open"));
    // ESRCH means the process has already ended.
    if (PidFdSendSignal(FPidFd, SIGKILL) == 0 || errno == ESRCH)
        return TResult::Ok();
    return TResult::FromErrno(errno, QStringLiteral("pidfd_send_signal"));
}

void TProcessHandle::Close() {
    if (FPidFd >= 0)
        close(FPidFd);
    // Resetting to -1 makes a second Close, and the destructor after it, do nothing.
    FPidFd = -1;
}

}  // namespace Platform
