#include "platform/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/wait.h>

#include "TestSupport.h"
#include "platform/ProcessInfo.h"

namespace {

using namespace std::chrono_literals;

const QString Shell = QStringLiteral("/bin/sh");

TEST(TChildProcess, ExitCodeIsStillActiveWhileRunningThenTheChildsStatus) {
    using enum Platform::TExitKind;
    struct Row {
        const char* Name;
        QString Script;
        int Expected;
        Platform::TExitKind Kind;
        int StatusNumber;  // the exit code or the signal
        QString Text;
    };
    const Row rows[] = {
        {"success", "exit 0", 0, ekExited, 0, "exited with code 0"},
        {"plain code", "exit 3", 3, ekExited, 3, "exited with code 3"},
        {"inconsistent-viewer range", "exit 42", 42, ekExited, 42, "exited with code 42"},
        // 259 is the running marker, so a real status must never look like it.
        {"largest status", "exit 255", 255, ekExited, 255, "exited with code 255"},
        // A signal death has no exit code: 137 is only the Windows-model number for it.
        {"killed by a signal from elsewhere", "kill -9 $$", 128 + 9, ekSignaled, 9, "killed by signal 9 (SIGKILL)"},
        {"ended by SIGTERM", "kill -TERM $$", 128 + 15, ekSignaled, 15, "killed by signal 15 (SIGTERM)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        Platform::TChildProcess child;
        TTempEnvironment env;
        // The script waits for a go file, so "still running" is certain when it is asked.
        ASSERT_TRUE(child.Start(Shell, {QStringLiteral("-c"), QStringLiteral("while [ ! -e go ]; do sleep 0.01; done; ") + row.Script},
                                env.Root()));
        EXPECT_EQ(child.ExitCode(), Platform::StillActive);
        EXPECT_EQ(child.ExitStatus().Kind, ekRunning);
        EXPECT_EQ(child.ExitStatus().Text(), QStringLiteral("still running"));
        EXPECT_TRUE(child.Running());
        WriteBytes(env.FilePath(QStringLiteral("go")), {});
        ASSERT_TRUE(child.WaitForExit(10s));
        EXPECT_EQ(child.ExitCode(), row.Expected);
        EXPECT_FALSE(child.Running());
        const Platform::TExitStatus status = child.ExitStatus();
        EXPECT_EQ(status.Kind, row.Kind);
        EXPECT_EQ(row.Kind == ekExited ? status.Code : status.Signal, row.StatusNumber);
        EXPECT_EQ(status.Text(), row.Text);
    }
}

TEST(TChildProcess, StartsHiddenInTheWorkingFolderWithTheGivenArguments) {
    TTempEnvironment env;
    const QString out = env.FilePath(QStringLiteral("out.txt"));
    Platform::TChildProcess child;
    ASSERT_TRUE(child.Start(Shell,
                            {QStringLiteral("-c"),
                             QStringLiteral("readlink /proc/self/fd/2 > out.txt; pwd >> out.txt; printf '%s|' \"$@\" >> out.txt"),
                             QStringLiteral("sh"), QStringLiteral("a b"), QStringLiteral("\"q\""), QString()},
                            env.Root()));
    ASSERT_TRUE(child.WaitForExit(10s));
    EXPECT_EQ(child.ExitCode(), 0);
    const QStringList lines = QString::fromUtf8(ReadBytes(out)).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << ReadBytes(out).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("/dev/null")) << "standard error of a hidden child";
    EXPECT_EQ(QFileInfo(lines[1]).canonicalFilePath(), QFileInfo(env.Root()).canonicalFilePath());
    EXPECT_EQ(lines[2], QStringLiteral("a b|\"q\"||")) << "arguments arrive unsplit, quotes and empty ones kept";
}

// The output file lies in the log folder, which every user of the machine may write to: the child's
// output only ever goes into a file of its own making.
TEST(TChildProcess, OutputGoesToANewFileOfItsOwnOnly) {
    struct Row {
        const char* Name;
        std::function<void(const QString& Path, const QString& Elsewhere)> Plant;
        bool Kept;
    };
    const Row rows[] = {
        {"new file", [](const QString&, const QString&) {}, true},
        // Regression: an existing file was appended to, so a file another user planted there
        // received the child's output.
        {"planted file", [](const QString& Path, const QString&) { WriteBytes(Path, "planted\n"); }, false},
        {"planted link", [](const QString& Path, const QString& Elsewhere) { ASSERT_TRUE(QFile::link(Elsewhere, Path)); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempEnvironment env;
        const QString path = env.FilePath(QStringLiteral("java.log"));
        const QString elsewhere = env.FilePath(QStringLiteral("elsewhere.txt"));
        row.Plant(path, elsewhere);
        Platform::TChildProcessOptions options;
        options.OutputFile = path;
        Platform::TChildProcess child;
        ASSERT_TRUE(child.Start(Shell, {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2")}, env.Root(), options));
        ASSERT_TRUE(child.WaitForExit(10s));
        EXPECT_EQ(child.ExitCode(), 0) << "a refused file does not stop the start";
        EXPECT_EQ(bool(child.OutputStatus()), row.Kept) << child.OutputStatus().ErrorText.toStdString();
        if (row.Kept) {
            EXPECT_EQ(ReadBytes(path), QByteArray("out\nerr\n"));
            EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
        } else {
            EXPECT_FALSE(ReadBytes(path).contains("out"));
            EXPECT_FALSE(ReadBytes(elsewhere).contains("out"));
        }
    }
}

TEST(TChildProcess, StartFailuresComeBackWithTheSystemError) {
    TTempEnvironment env;
    struct Row {
        const char* Name;
        QString Program;
        QString Folder;
        int Error;
    };
    const Row rows[] = {
        {"missing program", env.FilePath(QStringLiteral("no-such-program")), QString(), ENOENT},
        {"not executable", env.Root(), QString(), EACCES},
        {"missing working folder", Shell, env.FilePath(QStringLiteral("no-such-folder")), ENOENT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        Platform::TChildProcess child;
        const Platform::TResult result = child.Start(row.Program, {QStringLiteral("-c"), QStringLiteral("exit 0")}, row.Folder);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.ErrorCode, row.Error) << result.ErrorText.toStdString();
        EXPECT_FALSE(result.ErrorText.isEmpty());
        EXPECT_EQ(child.Pid(), 0);
        EXPECT_FALSE(child.Terminate(1)) << "nothing to terminate";
    }
}

TEST(TChildProcess, TerminateEndsTheWholeGroupAndSetsTheGivenCode) {
    TTempEnvironment env;
    const QString pidFile = env.FilePath(QStringLiteral("grandchild.pid"));
    Platform::TChildProcess child;
    ASSERT_TRUE(child.Start(Shell, {QStringLiteral("-c"), QStringLiteral("sleep 60 & echo $! > grandchild.pid; wait")},
                            env.Root()));
    qint64 grandchild = 0;
    ASSERT_TRUE(WaitFor([&] { return (grandchild = ReadBytes(pidFile).trimmed().toLongLong()) > 0; }, 10s));
    EXPECT_TRUE(Platform::ChildProcessIds(Platform::CurrentProcessId()).contains(child.Pid()));
    EXPECT_TRUE(Platform::ChildProcessIds(child.Pid()).contains(grandchild));
    // The pid is written by the forked shell just before it runs sleep.
    const QStringList sleepArgs{QStringLiteral("sleep"), QStringLiteral("60")};
    EXPECT_TRUE(WaitFor([&] { return Platform::ProcessArguments(grandchild) == sleepArgs; }, 5s))
        << Platform::ProcessArguments(grandchild).join(QLatin1Char(' ')).toStdString();

    ASSERT_TRUE(child.Terminate(1));
    EXPECT_EQ(child.ExitCode(), 1);
    EXPECT_EQ(child.ExitStatus().Text(), QStringLiteral("killed by signal 9 (SIGKILL)")) << "the log says what really happened";
    EXPECT_TRUE(WaitFor([&] { return !Platform::IsProcessAlive(grandchild); }, 5s));
}

// The leader's pid is also the group's id and is free for reuse once the leader is reaped; the
// ended leader is held as a zombie so that Terminate can still end what it left running.
TEST(TChildProcess, TerminateAfterTheLeaderEndedStillEndsItsGroup) {
    TTempEnvironment env;
    const QString pidFile = env.FilePath(QStringLiteral("grandchild.pid"));
    Platform::TChildProcess child;
    ASSERT_TRUE(child.Start(Shell, {QStringLiteral("-c"), QStringLiteral("sleep 60 & echo $! > grandchild.pid; exit 5")},
                            env.Root()));
    ASSERT_TRUE(child.WaitForExit(10s));
    EXPECT_EQ(child.ExitCode(), 5);
    qint64 grandchild = 0;
    ASSERT_TRUE(WaitFor([&] { return (grandchild = ReadBytes(pidFile).trimmed().toLongLong()) > 0; }, 10s));
    EXPECT_TRUE(Platform::IsProcessAlive(grandchild));

    EXPECT_TRUE(child.Terminate(1));
    EXPECT_EQ(child.ExitCode(), 5) << "the leader ended on its own";
    EXPECT_TRUE(WaitFor([&] { return !Platform::IsProcessAlive(grandchild); }, 5s));
}

// Another library's SIGCHLD handler may reap our child behind our back (here the test does it);
// the kernel then hands the free pid to the next process. Terminate must hit neither that process
// nor its group: before pid file descriptors it killed both (a bare kill on the reused pid).
TEST(TChildProcess, TerminateNeverHitsALaterProcessWithTheSamePid) {
    const QString nextPid = QStringLiteral("/proc/sys/kernel/ns_last_pid");
    if (!QFileInfo(nextPid).isWritable())
        GTEST_SKIP() << "choosing the next pid needs root";
    struct Row {
        const char* Name;
        bool OwnGroup;
    };
    const Row rows[] = {{"single process", false}, {"process group", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        Platform::TChildProcessOptions options;
        options.OwnProcessGroup = row.OwnGroup;
        Platform::TChildProcess first;
        ASSERT_TRUE(first.Start(Shell, {QStringLiteral("-c"), QStringLiteral("exit 0")}, QString(), options));
        const pid_t pid = static_cast<pid_t>(first.Pid());
        ASSERT_EQ(waitpid(pid, nullptr, 0), pid);

        Platform::TChildProcess later;
        // Other processes of the machine may take the pid first: try again until the deadline.
        const bool reused = WaitFor([&] {
            if (later.Pid() > 0)
                later.Terminate(0);
            QFile next(nextPid);
            if (!next.open(QIODevice::WriteOnly) || next.write(QByteArray::number(pid - 1)) <= 0)
                return false;
            next.close();
            return later.Start(Shell, {QStringLiteral("-c"), QStringLiteral("sleep 60")}, QString(), options) &&
                   later.Pid() == pid;
        }, 10s);
        if (!reused)
            GTEST_SKIP() << "pid " << pid << " went to another process of the machine";

        EXPECT_TRUE(first.Terminate(1));
        EXPECT_TRUE(later.Running()) << "the later process with the same pid was killed";
        EXPECT_EQ(first.ExitStatus().Kind, Platform::TExitKind::ekLost);
        EXPECT_TRUE(later.Terminate(0));
    }
}

// One descriptor per started child, closed with the object and on a restart; none after a failed start.
TEST(TChildProcess, HoldsOnePidFileDescriptorPerChild) {
    const auto openPidFds = [] {
        int count = 0;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget().endsWith(QStringLiteral("anon_inode:[pidfd]")))
                ++count;
        return count;
    };
    const int before = openPidFds();
    {
        Platform::TChildProcess child;
        ASSERT_TRUE(child.Start(Shell, {QStringLiteral("-c"), QStringLiteral("exit 0")}, QString()));
        EXPECT_EQ(openPidFds(), before + 1);
        ASSERT_TRUE(child.WaitForExit(10s));
        ASSERT_TRUE(child.Start(Shell, {QStringLiteral("-c"), QStringLiteral("exit 0")}, QString()));
        EXPECT_EQ(openPidFds(), before + 1) << "a restart closes the previous descriptor";
    }
    EXPECT_EQ(openPidFds(), before);
    Platform::TChildProcess failed;
    EXPECT_FALSE(failed.Start(QStringLiteral("/nonexistent/program"), {}, QString()));
    EXPECT_EQ(openPidFds(), before);
}

TEST(TChildProcess, TerminateAfterTheChildEndedKeepsItsOwnCode) {
    Platform::TChildProcess child;
    ASSERT_TRUE(child.Start(Shell, {QStringLiteral("-c"), QStringLiteral("exit 5")}, QString()));
    ASSERT_TRUE(child.WaitForExit(10s));
    EXPECT_TRUE(child.Terminate(1));
    EXPECT_EQ(child.ExitCode(), 5);
}

TEST(TChildProcess, ProcessQueriesOfUnknownPidsAnswerEmpty) {
    // Far above the kernel's largest pid (4194304), so it is never in use.
    constexpr qint64 Unused = 99999999;
    EXPECT_FALSE(Platform::IsProcessAlive(Unused));
    EXPECT_TRUE(Platform::ChildProcessIds(Unused).isEmpty());
    EXPECT_TRUE(Platform::ProcessArguments(Unused).isEmpty());
    EXPECT_TRUE(Platform::IsProcessAlive(Platform::CurrentProcessId()));
}

}  // namespace
