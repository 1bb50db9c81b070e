// ConfigTestSupport.h: helper processes for the configuration tests (header only: the suite is
// built from the *_test.cpp files alone).
#pragma once
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "config/BL.Config.Locker.h"

inline QString HelperPath(const QString& Name) { return QStringLiteral(BL_HELPERS_DIR "/config_") + Name; }

// Starts a helper program from the helpers folder; the process is killed when the object dies.
class THelperProcess {
public:
    THelperProcess(const QString& Name, const QStringList& Arguments,
                   const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment()) {
        FProcess.setProcessEnvironment(Environment);
        FProcess.start(HelperPath(Name), Arguments);
        FProcess.waitForStarted(10000);
    }
    ~THelperProcess() { Kill(); }
    THelperProcess(const THelperProcess&) = delete;
    THelperProcess& operator=(const THelperProcess&) = delete;

    // Waits until the helper printed Line on standard output.
    bool WaitForLine(const QString& Line, int TimeoutMs = 10000) {
        QDeadlineTimer deadline(TimeoutMs);
        const QByteArray wanted = Line.toUtf8() + '\n';
        while (!FOutput.contains(wanted)) {
            if (deadline.hasExpired() || FProcess.state() == QProcess::NotRunning)
                return false;
            FProcess.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
            FOutput += FProcess.readAllStandardOutput();
        }
        return true;
    }
    void Kill() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(10000);
        }
    }
    // Closes standard input and waits for the end; the exit code, or -1 after a crash or time-out.
    int Finish(int TimeoutMs = 120000) {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(TimeoutMs))
            return -1;
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
    }
    QByteArray StandardError() { return FProcess.readAllStandardError(); }
    QProcess& Process() { return FProcess; }

private:
    QProcess FProcess;
    QByteArray FOutput;
};

// A read of File, which another process holds while a third holds the project lock, waited up to
// 20 s a try without a word: Store must tell its handler once, with the project lock's record, and
// read Expected from Key once the holder lets go.
template <class TStore>
void ExpectOneWaitNoticeNamingTheHolder(const QString& File, const QString& Key, const QString& Expected) {
    THelperProcess owner(QStringLiteral("lockowner"), {File});
    ASSERT_TRUE(owner.WaitForLine("locked"));
    const TLockInfo record = TLockInfo::FromBytes(ReadBytes(File + QStringLiteral(".lock")));
    ASSERT_FALSE(record.UserText().isEmpty());
    THelperProcess holder(QStringLiteral("lockholder"), {File, QStringLiteral("write")});
    ASSERT_TRUE(holder.WaitForLine("locked"));
    std::vector<std::pair<QString, TLockInfo>> told;
    TStore store;
    store.SetOnWaitForFile([&](const QString& FileName, const TLockInfo& LockedBy) {
        told.emplace_back(FileName, LockedBy);
        holder.Finish();  // lets go of the file, so the wait ends
    });
    store.SetFileName(File);
    EXPECT_EQ(store.ReadString(Key, QString()), Expected);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, File);
    EXPECT_EQ(told[0].second, record);
}
