/*
 * Runs the slot-throwing helper as a separate offscreen process after switching on error logging
 * for the application channel in the registry. It then looks for the same message in the helper's
 * output streams, in the log files under programdata and in the failure log.
 */
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Registry.h"

// An exception thrown in a slot reaches the report (log entry, failure log, message through the
// presenter) and the program goes on running.
TEST(TBLApplication, ExceptionInSlotIsReportedAndTheLoopRunsOn) {
    TTempEnvironment env;
    Platform::TRegistry reg;
    // The values are written before the helper starts, and the log checks below depend on them.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\Brenlow\\Viewer\\DebugLog"), true));
    ASSERT_TRUE(reg.WriteString(QStringLiteral("Active"), QStringLiteral("1")));
    ASSERT_TRUE(reg.WriteString(QStringLiteral("Type"), QStringLiteral("tmlError")));
    ASSERT_TRUE(reg.WriteString(QStringLiteral("Channels"), QStringLiteral("lcApplication")));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the helper create its widgets without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(BL_HELPERS_DIR "/errorsgui_slotthrow"), {});
    // waitForFinished returns false after 60 seconds, which fails the test instead of leaving it
    // hanging.
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    // A crash stops the test here, before the exit code is read, and the helper's stderr is
    // printed with the failure.
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    // "alive=1" on stdout shows the helper kept running after the exception.
    EXPECT_TRUE(out.contains(QStringLiteral("alive=1")));
    EXPECT_TRUE(err.contains(QStringLiteral("[dialog] Fehler im Slot"))) << err.toStdString();

    QString logText;
    // Every *.log file below programdata, in any subdirectory, is joined into one text, so the
    // test does not depend on the log file's name.
    QDirIterator it(env.FilePath(QStringLiteral("programdata")), {QStringLiteral("*.log")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        logText += QString::fromUtf8(ReadBytes(it.next()));
    EXPECT_TRUE(logText.contains(QStringLiteral("[Error]"))) << logText.toStdString();
    EXPECT_TRUE(logText.contains(QStringLiteral("Fehler im Slot")));

    const QByteArray failLog = ReadBytes(env.FilePath(QStringLiteral("data/NVKFail.log")));
    // The failure log is read as UTF-16 in host byte order, so a byte count of 10 gives 5
    // characters.
    const QString failText = QString(reinterpret_cast<const QChar*>(failLog.constData()), failLog.size() / 2);
    // CRLF on both sides means the message must stand on its own line.
    EXPECT_TRUE(failText.contains(QStringLiteral("\r\nFehler im Slot\r\n")));
    EXPECT_TRUE(failText.contains(QStringLiteral("ThrowingSlot"))) << failText.toStdString();
}
