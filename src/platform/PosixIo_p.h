// PosixIo_p.h: the system calls the platform's file modules share, retried when a signal interrupts
// them. Internal to src/platform; any thread; nothing raises.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <sys/types.h>

#include "platform/Result.h"

namespace Platform::PosixIo {

// A file name as the file system takes it (UTF-8 on Linux).
QByteArray Native(const QString& FileName);
// open(2) with O_CLOEXEC; -1 with errno set on failure.
int Open(const QByteArray& Path, int Flags, mode_t Mode);
// flock(2); false with errno set on failure (EWOULDBLOCK when LOCK_NB found it held).
bool Flock(int Handle, int Operation);
// Writes all of Bytes at the current position; the errno of a failing write otherwise.
TResult WriteAll(int Handle, QByteArrayView Bytes);
// pidfd_open(2) and pidfd_send_signal(2); -1 with errno set on failure. Debian 12's <sys/pidfd.h>
// declares them without C linkage, so C++ cannot link them: these call the kernel.
int PidFdOpen(pid_t Pid);
int PidFdSendSignal(int PidFd, int Signal);

}  // namespace Platform::PosixIo
