// ProcessHandle.h: a handle on a process that is not our child (a browser engine's render process),
// held as a pid file descriptor, so that waiting and signalling reach the process that was opened and
// never a later one that reuses its pid. Not thread-safe per object. Raises nothing.
#pragma once
#include <QtGlobal>
#include <chrono>

#include "platform/Result.h"

namespace Platform {

class TProcessHandle {
public:
    TProcessHandle() = default;
    ~TProcessHandle();
    TProcessHandle(const TProcessHandle&) = delete;
    TProcessHandle& operator=(const TProcessHandle&) = delete;

    // Opens the process Pid (pidfd_open); a handle already open is closed first.
    TResult Open(qint64 Pid);
    bool IsOpen() const { return FPidFd >= 0; }
    // Waits until the process has ended or Timeout has passed; true when it has ended (also when no
    // process is open).
    bool WaitForExit(std::chrono::milliseconds Timeout);
    // Kills the process (SIGKILL through pidfd_send_signal). A process that has already ended counts
    // as success: ending it was the aim.
    TResult Kill();
    void Close();

private:
    int FPidFd = -1;
};

}  // namespace Platform
