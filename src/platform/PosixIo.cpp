/*
 * Thin wrappers over open, flock, write and the pidfd system calls. Each repeats a call that a
 * signal interrupted (EINTR) and leaves errno from the failing call for the caller.
 */
#include "platform/PosixIo_p.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform::PosixIo {

QByteArray Native(const QString& FileName) { return QFile::encodeName(FileName); }

int Open(const QByteArray& Path, int Flags, mode_t Mode) {
    int handle;
    do {
        // O_CLOEXEC is always added, so descriptors opened here are not inherited across exec.
        handle = ::open(Path.constData(), Flags | O_CLOEXEC, Mode);
    } while (handle < 0 && errno == EINTR);
    return handle;
}

bool Flock(int Handle, int Operation) {
    int rc;
    do {
        rc = ::flock(Handle, Operation);
    } while (rc < 0 && errno == EINTR);
    return rc == 0;
}

TResult WriteAll(int Handle, QByteArrayView Bytes) {
    qsizetype written = 0;
    while (written < Bytes.size()) {
        // write may store fewer bytes than asked; the loop carries on from where it stopped until
        // every byte is written.
        const ssize_t n = ::write(Handle, Bytes.data() + written, static_cast<size_t>(Bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return TResult::FromErrno(errno);
        }
        written += n;
    }
    return TResult::Ok();
}

// A raw system call: syscall gives -1 with errno set on failure.
int PidFdOpen(pid_t Pid) { return static_cast<int>(syscall(SYS_pidfd_open, Pid, 0U)); }

int PidFdSendSignal(int PidFd, int Signal) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, PidFd, Signal, nullptr, 0U));
}

}  // namespace Platform::PosixIo
