/*
 * Tests for the failure log TNVKFailLog and for ReportCurrentException. The log tests check the
 * file layout (one byte-order mark at the start, a time line and a rule of 40 dashes before each
 * report, "\r\n" line ends, an empty line after each report), rotation to a second file above a
 * size limit, and that several helper processes appending and rotating at once lose no report and
 * write no extra mark. The report tests run either in this process with a recording presenter, or
 * in the errors_failreport helper with the debug log switched on through the registry, and then
 * read the log files, the failure log and the helper's standard error.
 */
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "errors/BLExceptions.h"
#include "platform/ProcessInfo.h"
#include "platform/Registry.h"
#include "util/Exception.h"

namespace {

// The helper executable lies in the folder given by the build definition BL_HELPERS_DIR.
QString HelperPath() { return QStringLiteral(BL_HELPERS_DIR "/errors_failreport"); }

// Takes the raw bytes as 16-bit units in the machine's byte order; halving the size drops an odd
// last byte, so 7 bytes give 3 characters.
QString FailLogText(const QString& File) {
    const QByteArray bytes = ReadBytes(File);
    // Kept as stored, byte-order mark included.
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

// ExitCode stays -1 when the helper times out or does not end normally.
struct THelperRun {
    int ExitCode = -1;
    QString Err;
};

THelperRun RunHelper(const QStringList& Arguments) {
    THelperRun run;
    QProcess process;
    process.start(HelperPath(), Arguments);
    // Waits at most 120000 ms; on timeout the helper is killed and waited for, so no process
    // outlives the test, and the run comes back with -1.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // An abnormal end counts as -1, so a crash can never pass for exit code 0.
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Turns the debug log on for messages, warnings and errors on the application channel; an ASSERT
// failure here returns only from this function, and the test's own checks then fail.
void SwitchLogOn() {
    Platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\Brenlow\\Viewer\\DebugLog"), true));
    ASSERT_TRUE(reg.WriteString(QStringLiteral("Active"), QStringLiteral("1")));
    ASSERT_TRUE(reg.WriteString(QStringLiteral("Type"), QStringLiteral("tmlMessage,tmlWarning,tmlError")));
    ASSERT_TRUE(reg.WriteString(QStringLiteral("Channels"), QStringLiteral("lcApplication")));
}

// Concatenates every .log file below Folder and its subfolders, read as UTF-8, so a test can
// search all log output without knowing the file names.
QString AllLogText(const QString& Folder) {
    QString text;
    QDirIterator it(Folder, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        text += QString::fromUtf8(ReadBytes(it.next()));
    return text;
}

}  // namespace

TEST(TNVKFailLog, NewFileStartsWithBomAndHoldsTheReport) {
    TTempEnvironment env;
    const TNVKFailLog log;
    // The default log is data/NVKFail.log in the temporary environment; the rotated file puts "_2"
    // before the extension.
    EXPECT_EQ(log.FileName(), env.FilePath(QStringLiteral("data/NVKFail.log")));
    EXPECT_EQ(log.RotatedFileName(), env.FilePath(QStringLiteral("data/NVKFail_2.log")));
    // The empty string becomes an empty line between "eins" and "zwei"; each line then ends in
    // "\r\n" and each report with an empty line.
    ASSERT_TRUE(log.Append({QStringLiteral("eins"), QString(), QStringLiteral("zwei")}));
    ASSERT_TRUE(log.Append({QStringLiteral("drei")}));
    const QByteArray bytes = ReadBytes(log.FileName());
    // FF FE is the little-endian UTF-16 byte-order mark.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    // Each report opens with a time line and 40 dashes; the pattern is anchored with ^ and $, so
    // the second Append must not add a second mark.
    const QString report = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n-{40}\r\n");
    const QRegularExpression expected(QStringLiteral("^\uFEFF") + report + QStringLiteral("eins\r\n\r\nzwei\r\n\r\n") + report +
                                      QStringLiteral("drei\r\n\r\n$"));
    EXPECT_TRUE(expected.match(FailLogText(log.FileName())).hasMatch()) << FailLogText(log.FileName()).toStdString();
}

TEST(TNVKFailLog, RotatesOnlyAboveTheLimit) {
    struct Row { const char* Name; qint64 Size; bool Rotated; };
    // The limit is 1048576 bytes: a file of exactly that size is appended to, one byte more is
    // rotated before the new report is written.
    const Row rows[] = {{"exactly the limit is appended to", 1048576, false}, {"one byte more is rotated", 1048577, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempEnvironment env;
        const TNVKFailLog log;
        QByteArray old(row.Size, 'o');
        // The old content starts with FF FE, so it passes for a log that already has its mark.
        old[0] = '\xFF';
        old[1] = '\xFE';
        WriteBytes(log.FileName(), old);
        // An earlier rotated file, which a rotation must overwrite with the full log.
        WriteBytes(log.RotatedFileName(), "older rotated file");
        ASSERT_TRUE(log.Append({QStringLiteral("neu")}));
        const QByteArray current = ReadBytes(log.FileName());
        if (row.Rotated) {
            EXPECT_EQ(ReadBytes(log.RotatedFileName()), old);
            EXPECT_TRUE(current.startsWith("\xFF\xFE"));
            // After rotation the current file is new, holding the mark and the single new report,
            // far below 200 bytes.
            EXPECT_LT(current.size(), 200);
        } else {
            EXPECT_EQ(ReadBytes(log.RotatedFileName()), QByteArray("older rotated file"));
            EXPECT_TRUE(current.startsWith(old));
            // Appending to an existing file must not write another mark.
            EXPECT_FALSE(current.mid(old.size()).contains("\xFF\xFE"));
        }
        EXPECT_TRUE(FailLogText(log.FileName()).contains(QStringLiteral("\r\nneu\r\n\r\n")));
    }
}

TEST(TNVKFailLog, TwoProcessesAppendingAndRotatingLoseNoReport) {
    TTempEnvironment env;
    const QString file = env.FilePath(QStringLiteral("data/NVKFail.log"));
    // About 120 bytes a report, 400 reports: this limit rotates exactly once, so nothing is deleted.
    const QString limit = QStringLiteral("30000");
    QProcess first;
    QProcess second;
    // Both helpers run at once, each appending 200 reports tagged A or B with the same limit.
    first.start(HelperPath(), {QStringLiteral("append"), file, QStringLiteral("200"), limit, QStringLiteral("A")});
    second.start(HelperPath(), {QStringLiteral("append"), file, QStringLiteral("200"), limit, QStringLiteral("B")});
    ASSERT_TRUE(first.waitForFinished(120000));
    ASSERT_TRUE(second.waitForFinished(120000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(second.exitCode(), 0);

    const TNVKFailLog log(file);
    // The rotated file must exist, so the run did rotate.
    ASSERT_TRUE(QFileInfo::exists(log.RotatedFileName()));
    QStringList reports;
    for (const QString& name : {log.RotatedFileName(), file}) {
        const QString text = FailLogText(name);
        ASSERT_TRUE(text.startsWith(QChar(0xFEFF)));
        // Each file has exactly one mark, at its start, even though either process may have
        // created it.
        EXPECT_EQ(text.count(QChar(0xFEFF)), 1);
        // Every report is whole: rule, one line, empty line.
        const QRegularExpression report(QStringLiteral("-{40}\r\n([AB] \\d+)\r\n\r\n"));
        for (auto it = report.globalMatch(text); it.hasNext();)
            reports << it.next().captured(1);
    }
    // All 400 reports are found across both files, and each tag with each number from 0 to 199.
    ASSERT_EQ(reports.size(), 400);
    for (const char* tag : {"A", "B"})
        for (int i = 0; i < 200; ++i)
            EXPECT_TRUE(reports.contains(QStringLiteral("%1 %2").arg(QLatin1String(tag)).arg(i))) << tag << i;
}

// Many rotations while two processes append: every rotation moved a full file (a second rotation of
// the same moment would move the other process's fresh file over it and lose the full one), and every
// file got its byte-order mark exactly once.
TEST(TNVKFailLog, ConcurrentRotationsMoveOnlyFullFiles) {
    TTempEnvironment env;
    const QString file = env.FilePath(QStringLiteral("data/NVKFail.log"));
    // A limit of 1500 bytes with 300 reports for each of three processes forces many rotations
    // during the run.
    constexpr qint64 Limit = 1500;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const char* tag : {"A", "B", "C"}) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->start(HelperPath(), {QStringLiteral("append"), file, QStringLiteral("300"),
                                               QString::number(Limit), QLatin1String(tag)});
    }
    for (auto& process : processes) {
        ASSERT_TRUE(process->waitForFinished(120000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    const TNVKFailLog log(file);
    // A rotated file larger than the limit shows the last rotation moved a file that had grown
    // past it, not a fresh one.
    EXPECT_GT(QFileInfo(log.RotatedFileName()).size(), Limit);
    for (const QString& name : {log.RotatedFileName(), file}) {
        const QString text = FailLogText(name);
        EXPECT_TRUE(text.startsWith(QChar(0xFEFF)));
        EXPECT_EQ(text.count(QChar(0xFEFF)), 1);
    }
}

TEST(ReportException, EmptyMessageDoesNothingAndAbortIsNotShown) {
    // Written is whether the failure log exists afterwards; Shown is how many messages reached the
    // presenter.
    struct Row { const char* Name; std::function<void()> Throw; bool Written; size_t Shown; };
    const Row rows[] = {
        {"empty message", [] { throw Exception(QString()); }, false, 0},
        {"abort", [] { throw EAbort(QStringLiteral("abgebrochen")); }, true, 0},
        {"error", [] { throw EStreamError(QStringLiteral("Datei kaputt")); }, true, 1},
        {"not a std::exception", [] { throw 42; }, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempEnvironment env;
        TRecordingPresenter presenter;
        try {
            row.Throw();
        } catch (...) {
            // Called inside the catch, so there is a current exception to report, including the
            // int that is no std::exception.
            ReportCurrentException(true);
        }
        // An empty message leaves no file; an abort is written but not shown; a thrown int is
        // written and shown.
        EXPECT_EQ(QFileInfo::exists(TNVKFailLog::DefaultFileName()), row.Written);
        ASSERT_EQ(presenter.Messages().size(), row.Shown);
        if (row.Shown) {
            EXPECT_EQ(presenter.Messages()[0].Kind, TPresenterKind::pkError);
        }
    }
}

// The report in a process of its own, with the log switched on: log entry, failure log with the
// stack of the throw, message through the headless presenter.
TEST(ReportException, ReportReachesLogFailureLogAndUser) {
    // Kind names what the helper throws; Message is the text expected in the logs, null in the row
    // where nothing is reported.
    struct Row { const char* Name; const char* Kind; const char* Message; bool Reported; bool Shown; };
    const Row rows[] = {
        {"error", "plain", "Datei kaputt", true, true},
        {"abort", "abort", "Vorgang abgebrochen", true, false},
        {"empty message", "empty", nullptr, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempEnvironment env;
        // Switched on in each row's fresh environment before the helper starts, so the helper's
        // run is logged.
        SwitchLogOn();
        const THelperRun run = RunHelper({QStringLiteral("report"), QLatin1String(row.Kind)});
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(run.Err.contains(QStringLiteral("[dialog] ")), row.Shown) << run.Err.toStdString();
        // The debug log files are searched below the environment's "programdata" folder.
        const QString logText = AllLogText(env.FilePath(QStringLiteral("programdata")));
        const QString failLog = env.FilePath(QStringLiteral("data/NVKFail.log"));
        EXPECT_EQ(QFileInfo::exists(failLog), row.Reported);
        if (!row.Reported) {
            // An empty message writes no error entry to the log either.
            EXPECT_FALSE(logText.contains(QStringLiteral("[Error]"))) << logText.toStdString();
            continue;
        }
        const QString message = QLatin1String(row.Message);
        if (row.Shown) {
            EXPECT_TRUE(run.Err.contains(QStringLiteral("[dialog] ") + message)) << run.Err.toStdString();
        }
        EXPECT_TRUE(logText.contains(QStringLiteral("[Error]"))) << logText.toStdString();
        EXPECT_TRUE(logText.contains(message));
        // After the time line and the rule come a date in day.month.year form, the helper's path
        // with its file version in brackets, an empty line, the message, an empty line, then stack
        // frames starting at "#0 ".
        const QStringList lines = FailLogText(failLog).split(QStringLiteral("\r\n"));
        ASSERT_GT(lines.size(), 8);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$")).match(lines[2]).hasMatch()) << lines[2].toStdString();
        EXPECT_EQ(lines[3], QStringLiteral(BL_HELPERS_DIR "/errors_failreport, [") + Platform::FileVersionText() + u']');
        EXPECT_EQ(lines[4], QString());
        EXPECT_EQ(lines[5], message);
        EXPECT_EQ(lines[6], QString());
        EXPECT_TRUE(lines[7].startsWith(QStringLiteral("#0 ")));
        // The stack is the one of the throw, not of the report.
        EXPECT_TRUE(lines.filter(QStringLiteral("ThrowForReport")).size() >= 1) << FailLogText(failLog).toStdString();
    }
}
