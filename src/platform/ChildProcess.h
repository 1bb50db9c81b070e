// ChildProcess.h: starts a program as a child process (argument list, working folder, optionally
// hidden, in its own process group, ended by the kernel when its parent dies) and watches or ends
// it through a pid file descriptor, the way the launcher keeps its Java server. Exit codes follow the
// Windows model the callers expect: StillActive (259) while the child runs, TerminateProcess-style
// forced codes; ExitStatus tells a death by signal from an exit code.
// Not thread-safe per object; use one object from one thread. Raises nothing: failures come back
// as a TResult.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <chrono>
#include <optional>

#include "platform/Result.h"

namespace Platform {

// What GetExitCodeProcess answers for a process that still runs.
constexpr int StillActive = 259;

struct TChildProcessOptions {
    bool Hidden = true;           // standard input, output and error on /dev/null
    bool OwnProcessGroup = true;  // Terminate then also ends the child's own children
    // The kernel kills the child (SIGKILL) when the thread that started it ends, so call Start from
    // a thread that lives as long as the child should (the GUI thread).
    bool EndWithParent = true;
    // When set, standard output and error go to this new file (created 0600, never through a link)
    // instead of /dev/null; standard input stays /dev/null. A file that exists already is refused:
    // in a folder shared with other users it may be theirs, planted to read what the child writes.
    // A file that cannot be made does not stop the start: the child then writes to /dev/null and
    // OutputStatus says why.
    QString OutputFile;
    // Variables set for the child ("NAME=value"), replacing ours of the same name; the rest of our
    // environment is inherited.
    QStringList Environment;
};

enum class TExitKind : int {
    ekNotStarted = 0,
    ekRunning = 1,
    ekExited = 2,    // ended by exit(); Code holds its 8-bit status
    ekSignaled = 3,  // ended by a signal (ours, the out-of-memory killer, an abort); Signal holds it
    ekLost = 4,      // ended, but someone else collected its status
};

// How a child ended. A signal death has no exit code: compare Code only when Kind is ekExited.
struct TExitStatus {
    TExitKind Kind = TExitKind::ekNotStarted;
    int Code = 0;
    int Signal = 0;
    // For the log: "exited with code 3", "killed by signal 9 (SIGKILL)", "still running".
    QString Text() const;
};

class TChildProcess {
public:
    TChildProcess() = default;
    // Reaps a child that has ended and closes its pid file descriptor; a running child is left
    // running, as closing a process handle on Windows does.
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Program is a path (no search along PATH); Arguments exclude the program itself. An empty
    // WorkingDirectory keeps ours. Fails when a child is already running or the program cannot be
    // executed (the result then carries the errno of exec in the child).
    // Whether the system takes this command line with our environment (and Options' variables):
    // stInvalid, naming the limit, for one argument or a whole that execve would refuse.
    static TResult CommandLineFits(const QString& Program, const QStringList& Arguments,
                                   const TChildProcessOptions& Options);
    TResult Start(const QString& Program, const QStringList& Arguments, const QString& WorkingDirectory,
                  const TChildProcessOptions& Options = {});

    // What ExitCode answers for a child whose status someone else collected: a kill from outside
    // (128 + SIGKILL) is the most likely cause.
    static constexpr int LostExitCode = 128 + 9;

    qint64 Pid() const { return FPid; }
    // Whether the output file of the options could be opened for the last start.
    const TResult& OutputStatus() const { return FOutputStatus; }
    bool Running();
    // StillActive while running; the exit status when it exited; 128 + signal when a signal from
    // elsewhere ended it; the code given to Terminate when we ended it. -1 before any start.
    int ExitCode();
    // What really happened to the child, also after Terminate (then mostly killed by SIGKILL).
    TExitStatus ExitStatus();
    // Waits until the child has ended or Timeout has passed; true when it has ended.
    bool WaitForExit(std::chrono::milliseconds Timeout);
    // Kills the child (its whole process group when it has one), reaps it and makes ExitCode
    // answer Code. True when the child has ended, also when it had already ended before; a child
    // that ended on its own keeps its own code.
    bool Terminate(int Code);

private:
    // waitid on the pid file descriptor with WEXITED and Flags; records the status once it is known.
    void Collect(int Flags);
    void Observe();
    void Close();

    qint64 FPid = 0;
    int FPidFd = -1;  // refers to the child itself, never to a later process with the same pid
    bool FOwnGroup = false;
    bool FReaped = false;
    TExitStatus FStatus;
    std::optional<int> FForcedCode;  // the code given to Terminate, when it ended the child
    TResult FOutputStatus;
};

// True while the process exists and is not a zombie.
bool IsProcessAlive(qint64 Pid);
// The pids of the direct children of Pid (empty when it has none or does not exist).
QList<qint64> ChildProcessIds(qint64 Pid);
// The argument vector of a running process, argv[0] first (empty when it cannot be read).
QStringList ProcessArguments(qint64 Pid);

}  // namespace Platform
