#include "platform/ChildProcess.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <algorithm>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/PosixIo_p.h"
#include <vector>

static_assert(Platform::TChildProcess::LostExitCode == 128 + SIGKILL);

namespace Platform {
namespace {

// Only async-signal-safe calls between fork and exec: the parent may have other threads that held
// locks (malloc, Qt) at the moment of the fork.
[[noreturn]] void ChildFail(int ErrorPipe, int Error) {
    ssize_t ignored = write(ErrorPipe, &Error, sizeof Error);
    (void)ignored;
    _exit(127);
}

using PosixIo::PidFdOpen;
using PosixIo::PidFdSendSignal;

TExitStatus StatusOf(const siginfo_t& Info) {
    if (Info.si_code == CLD_EXITED)
        return {TExitKind::ekExited, Info.si_status, 0};
    return {TExitKind::ekSignaled, 0, Info.si_status};
}

}  // namespace

QString TExitStatus::Text() const {
    switch (Kind) {
    case TExitKind::ekNotStarted:
        return QStringLiteral("not started");
    case TExitKind::ekRunning:
        return QStringLiteral("still running");
    case TExitKind::ekExited:
        return QStringLiteral("exited with code %1").arg(Code);
    case TExitKind::ekSignaled:
        if (const char* name = sigabbrev_np(Signal))
            return QStringLiteral("killed by signal %1 (SIG%2)").arg(QString::number(Signal), QLatin1StringView(name));
        return QStringLiteral("killed by signal %1").arg(Signal);
    case TExitKind::ekLost:
        return QStringLiteral("ended, its exit status was collected elsewhere");
    }
    return {};
}

namespace {

// Our environment with Variables ("NAME=value") set, replacing ours of the same name.
std::vector<std::string> ChildEnvironment(const QStringList& Variables) {
    std::vector<std::string> env;
    for (const QString& variable : Variables)
        env.push_back(QFile::encodeName(variable).toStdString());
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        const auto replaced = [&text](const std::string& Variable) {
            const size_t eq = Variable.find('=');
            return eq != std::string::npos && text.size() > eq && text.compare(0, eq + 1, Variable, 0, eq + 1) == 0;
        };
        if (std::none_of(env.begin(), env.begin() + Variables.size(), replaced))
            env.emplace_back(text);
    }
    return env;
}

}  // namespace

TResult TChildProcess::CommandLineFits(const QString& Program, const QStringList& Arguments,
                                       const TChildProcessOptions& Options) {
    // execve takes no single string over 32 pages (MAX_ARG_STRLEN), and the argument and environment
    // strings with their pointers no further than a quarter of the stack limit (what
    // sysconf(_SC_ARG_MAX) says), yet never beyond three quarters of the kernel's 8 MiB default
    // stack, however large the limit.
    constexpr qsizetype maxArgStrlen = 32 * 4096;
    constexpr long kernelCap = 8L * 1024 * 1024 / 4 * 3;
    const long argMax = std::min(::sysconf(_SC_ARG_MAX), kernelCap);
    qsizetype total = 0;
    for (qsizetype i = 0; i < Arguments.size(); ++i) {
        const qsizetype size = Arguments.at(i).toUtf8().size() + 1;
        if (size > maxArgStrlen)
            return TResult::Failure(TStatus::stInvalid,
                                    QStringLiteral("argument %1 has %2 bytes, Linux takes at most %3 bytes in one argument (MAX_ARG_STRLEN)")
                                        .arg(QString::number(i + 1), QString::number(size - 1), QString::number(maxArgStrlen - 1)));
        total += size + qsizetype(sizeof(char*));
    }
    total += QFile::encodeName(Program).size() + 1 + qsizetype(sizeof(char*));
    for (const std::string& variable : ChildEnvironment(Options.Environment))
        total += qsizetype(variable.size()) + 1 + qsizetype(sizeof(char*));
    if (argMax > 0 && total > argMax)
        return TResult::Failure(TStatus::stInvalid,
                                QStringLiteral("the command line and environment have %1 bytes, Linux takes at most %2 bytes (ARG_MAX)")
                                    .arg(QString::number(total), QString::number(argMax)));
    return TResult::Ok();
}

TChildProcess::~TChildProcess() { Close(); }

TResult TChildProcess::Start(const QString& Program, const QStringList& Arguments, const QString& WorkingDirectory,
                             const TChildProcessOptions& Options) {
    if (FPid > 0 && Running())
        return {TStatus::stInvalid, EBUSY, QStringLiteral("a child process is still running")};
    Close();
    FPid = 0;
    FStatus = {};
    FForcedCode.reset();

    // Everything the child needs is prepared before the fork.
    const std::string program = QFile::encodeName(Program).toStdString();
    std::vector<std::string> args;
    args.push_back(program);
    for (const QString& a : Arguments)
        args.push_back(QFile::encodeName(a).toStdString());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = ChildEnvironment(Options.Environment);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string dir = QFile::encodeName(WorkingDirectory).toStdString();
    const pid_t parent = getpid();

    // Opened here, not in the child: the child may only make async-signal-safe calls.
    FOutputStatus = {};
    int outputFd = -1;
    if (Options.Hidden && !Options.OutputFile.isEmpty()) {
        outputFd = open(QFile::encodeName(Options.OutputFile).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (outputFd < 0)
            FOutputStatus = TResult::FromErrno(errno, QStringLiteral("open ") + Options.OutputFile);
    }
    const auto closeOutput = [&outputFd] {
        if (outputFd >= 0)
            close(outputFd);
        outputFd = -1;
    };

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        const int error = errno;
        closeOutput();
        return TResult::FromErrno(error, QStringLiteral("pipe2"));
    }

    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(pipeFds[0]);
        close(pipeFds[1]);
        closeOutput();
        return TResult::FromErrno(error, QStringLiteral("fork"));
    }
    if (pid == 0) {
        close(pipeFds[0]);
        if (Options.OwnProcessGroup && setpgid(0, 0) != 0)
            ChildFail(pipeFds[1], errno);
        if (Options.EndWithParent) {
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
                ChildFail(pipeFds[1], errno);
            // The parent may have died before the signal was armed.
            if (getppid() != parent)
                _exit(127);
        }
        if (Options.Hidden) {
            const int null = open("/dev/null", O_RDWR);
            if (null < 0)
                ChildFail(pipeFds[1], errno);
            dup2(null, 0);
            // dup2 clears close-on-exec on the copies.
            dup2(outputFd >= 0 ? outputFd : null, 1);
            dup2(outputFd >= 0 ? outputFd : null, 2);
            if (null > 2)
                close(null);
        }
        // Descriptors the parent opened without close-on-exec (sockets, files) must not leak
        // into the child; the error pipe is already close-on-exec.
        syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD})
            sigaction(sig, &dfl, nullptr);
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            ChildFail(pipeFds[1], errno);
        execve(program.c_str(), argv.data(), envp.data());
        ChildFail(pipeFds[1], errno);
    }

    close(pipeFds[1]);
    closeOutput();
    // Opened before anything can reap the child (only we do), so it cannot refer to a later process
    // that got the same pid. A plain fork keeps glibc's fork handlers, which a raw clone3 would skip.
    const int pidFd = PidFdOpen(pid);
    if (pidFd < 0) {
        const int error = errno;
        close(pipeFds[0]);
        // Still unreaped, so the bare pid is the child's.
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return TResult::FromErrno(error, QStringLiteral("pidfd_open"));
    }
    int childError = 0;
    ssize_t got;
    do {
        got = read(pipeFds[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    close(pipeFds[0]);

    FPid = pid;
    FPidFd = pidFd;
    FOwnGroup = Options.OwnProcessGroup;
    FReaped = false;
    FStatus = {TExitKind::ekRunning, 0, 0};
    if (got == static_cast<ssize_t>(sizeof childError)) {
        Collect(0);
        Close();
        FPid = 0;
        FStatus = {};
        return TResult::FromErrno(childError, QStringLiteral("exec"));
    }
    return {};
}

void TChildProcess::Collect(int Flags) {
    if (FPidFd < 0 || FReaped)
        return;
    siginfo_t info{};
    int r;
    do {
        r = waitid(P_PIDFD, static_cast<id_t>(FPidFd), &info, WEXITED | Flags);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        if (errno == ECHILD) {
            // Someone else reaped it (a SIGCHLD handler of another library): the status is lost.
            FReaped = true;
            if (FStatus.Kind == TExitKind::ekRunning)
                FStatus = {TExitKind::ekLost, 0, 0};
        }
        return;
    }
    if (info.si_pid == 0)
        return;  // WNOHANG and still running
    if (FStatus.Kind == TExitKind::ekRunning)
        FStatus = StatusOf(info);
    if (!(Flags & WNOWAIT))
        FReaped = true;
}

// Looks without reaping: an ended child stays a zombie until Terminate or Close, so its pid, which is
// also its group's id, cannot go to another process while we may still signal the group.
void TChildProcess::Observe() { Collect(WNOHANG | WNOWAIT); }

void TChildProcess::Close() {
    if (FPidFd < 0)
        return;
    Collect(WNOHANG);
    close(FPidFd);
    FPidFd = -1;
}

bool TChildProcess::Running() {
    Observe();
    return FPid > 0 && FStatus.Kind == TExitKind::ekRunning;
}

int TChildProcess::ExitCode() {
    Observe();
    switch (FStatus.Kind) {
    case TExitKind::ekNotStarted:
        return -1;
    case TExitKind::ekRunning:
        return StillActive;
    default:
        break;
    }
    if (FForcedCode)
        return *FForcedCode;
    switch (FStatus.Kind) {
    case TExitKind::ekExited:
        return FStatus.Code;
    case TExitKind::ekSignaled:
        return 128 + FStatus.Signal;
    default:
        return LostExitCode;
    }
}

TExitStatus TChildProcess::ExitStatus() {
    Observe();
    return FStatus;
}

bool TChildProcess::WaitForExit(std::chrono::milliseconds Timeout) {
    using Clock = std::chrono::steady_clock;
    if (FPid <= 0)
        return false;
    const auto deadline = Clock::now() + Timeout;
    // The pid file descriptor becomes readable when the child ends: no SIGCHLD handler, which would
    // fight with Qt's own, and no polling interval.
    while (Running()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready{FPidFd, POLLIN, 0};
        poll(&ready, 1, static_cast<int>(left.count()));
    }
    return true;
}

bool TChildProcess::Terminate(int Code) {
    if (FPid <= 0)
        return false;
    Observe();
    if (FReaped)
        return true;  // reaped elsewhere: nothing is left that we may signal
    const bool ended = FStatus.Kind != TExitKind::ekRunning;
    // The leader is not reaped yet (running or a zombie), so its pid, which is the group's id, cannot
    // belong to any other process: only now is killpg safe. Once reaped, the id may be reused.
    if (FOwnGroup && killpg(static_cast<pid_t>(FPid), SIGKILL) != 0 && errno != ESRCH)
        return false;
    if (!ended && PidFdSendSignal(FPidFd, SIGKILL) != 0 && errno != ESRCH)
        return false;
    Collect(0);
    if (!ended)
        FForcedCode = Code;  // ExitStatus keeps what really happened
    return true;
}

bool IsProcessAlive(qint64 Pid) {
    if (Pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (comm) state ...": comm may contain blanks and parentheses, so look after the last ')'.
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    if (close < 0 || close + 2 >= text.size())
        return false;
    const char state = text.at(close + 2);
    return state != 'Z' && state != 'X';
}

QList<qint64> ChildProcessIds(qint64 Pid) {
    QList<qint64> result;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(Pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(tid + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& piece : children.readAll().split(' ')) {
            bool ok = false;
            const qint64 child = piece.trimmed().toLongLong(&ok);
            if (ok && !result.contains(child))
                result.append(child);
        }
    }
    return result;
}

QStringList ProcessArguments(qint64 Pid) {
    QStringList result;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(Pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return result;
    QByteArray text = cmdline.readAll();
    if (text.endsWith('\0'))
        text.chop(1);
    if (text.isEmpty())
        return result;
    for (const QByteArray& arg : text.split('\0'))
        result.append(QString::fromLocal8Bit(arg));
    return result;
}

}  // namespace Platform
