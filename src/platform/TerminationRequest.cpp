/*
 * Turns SIGTERM, SIGHUP and SIGINT into the Requested signal by way of a pipe. The handler writes
 * the signal number as one byte into the pipe. A socket notifier on the read end wakes the GUI
 * event loop, and Drain reads the pending bytes and emits Requested once per byte. The two pipe
 * ends live in function statics that the handler and the object share.
 */
#include "platform/TerminationRequest.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {

namespace {

// The pipe the handler writes the signal number into; -1 while no object listens. A handler may only
// do async-signal-safe things, so it writes one byte and nothing else.
int& PipeWriteEnd() {
    static int fd = -1;
    return fd;
}
int& PipeReadEnd() {
    static int fd = -1;
    return fd;
}

// The constructor installs the handler for this list, and the destructor resets the same list to
// the default action.
constexpr int Signals[] = {SIGTERM, SIGHUP, SIGINT};

void OnSignal(int Signal) {
    // write may change errno, so errno is restored for the code the signal interrupted.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(Signal);
    [[maybe_unused]] const ssize_t written = ::write(PipeWriteEnd(), &byte, 1);
    errno = saved;
}

}  // namespace

TTerminationRequest::TTerminationRequest(QObject* AOwner) : QObject(AOwner) {
    int fds[2] = {-1, -1};
    // When the pipe cannot be made, nothing is installed and the signals keep their default
    // action. The read end then stays -1, so the destructor does nothing.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    PipeReadEnd() = fds[0];
    PipeWriteEnd() = fds[1];
    FNotifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TTerminationRequest::Drain);
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, a system call that one of these signals interrupts resumes instead of
    // failing with EINTR elsewhere in the program.
    action.sa_flags = SA_RESTART;
    for (const int s : Signals)
        sigaction(s, &action, nullptr);
}

TTerminationRequest::~TTerminationRequest() {
    if (PipeReadEnd() < 0)
        return;
    // The handlers are reset before the ends are closed, so a late signal takes its default action
    // rather than writing to a closed descriptor.
    for (const int s : Signals)
        std::signal(s, SIG_DFL);
    ::close(PipeWriteEnd());
    ::close(PipeReadEnd());
    PipeWriteEnd() = -1;
    PipeReadEnd() = -1;
}

void TTerminationRequest::Drain() {
    unsigned char byte = 0;
    // The read end is non-blocking, so read returns -1 once the pipe is empty and the loop ends
    // without stalling the GUI thread. If two signals arrive before the notifier fires, Requested
    // is emitted twice.
    while (::read(PipeReadEnd(), &byte, 1) == 1)
        emit Requested(byte);
}

}  // namespace Platform
