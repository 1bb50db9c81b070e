// What a user sees when reports of exceptions pile up or the error-details window itself fails.
#include "DialogTestSupport.h"
#include "TestSupport.h"
#include "errors/BLExceptions.h"
#include "errors/BLTaskDialogTemplate.h"
#include "util/Exception.h"

#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

namespace {

QString FailureLogText(const TTempEnvironment& Env) {
    const QByteArray bytes = ReadBytes(Env.FilePath(QStringLiteral("data/NVKFail.log")));
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

void ReportThrown(const QString& Message) {
    try {
        throw EStreamError(Message);
    } catch (...) {
        ReportCurrentException(true);
    }
}

}  // namespace

TEST(ReportException, AReportRaisedWhileOneIsShownIsWrittenButNotShown) {
    TTempEnvironment env;
    TInstalledQtPresenter presenter;
    QObject context;
    QStringList shown;
    TBLCustomTaskDialog* first = nullptr;
    bool nestedReturned = false;
    // Answers every message; a nested one (the fault) is recorded and answered, so the test ends.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &context, [&] {
        auto* dialog = qobject_cast<TBLCustomTaskDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || (dialog == first && !nestedReturned))
            return;
        if (dialog != first)
            shown.append(QTextDocumentFragment::fromHtml(dialog->findChild<QLabel*>("MainInstruction")->text())
                             .toPlainText().trimmed());
        if (!first) {
            first = dialog;
            // An event handler that runs in the message's own event loop fails, as the
            // application object reports it.
            QTimer::singleShot(0, &context, [&] {
                ReportThrown(QStringLiteral("Zweiter Fehler"));
                nestedReturned = true;
            });
            return;
        }
        dialog->ClickButton(1);
    });
    answer.start(5);
    ReportThrown(QStringLiteral("Erster Fehler"));
    answer.stop();
    // Each nested report opened one more modal message on top of the first.
    EXPECT_EQ(shown, QStringList{QStringLiteral("Erster Fehler")});
    EXPECT_TRUE(nestedReturned);
    const QString failures = FailureLogText(env);
    EXPECT_TRUE(failures.contains(QStringLiteral("\r\nErster Fehler\r\n"))) << failures.toStdString();
    EXPECT_TRUE(failures.contains(QStringLiteral("\r\nZweiter Fehler\r\n"))) << failures.toStdString();

    // Once the first message is gone, the next report is shown again.
    DriveNextDialog<TBLCustomTaskDialog>([&](TBLCustomTaskDialog* dialog) {
        shown.append(QStringLiteral("dritter"));
        dialog->ClickButton(1);
    });
    ReportThrown(QStringLiteral("Dritter Fehler"));
    EXPECT_EQ(shown.size(), 2);
}

TEST(ReportException, TheErrorDetailsFallbackShowsTheLinesAndEndsTheProgram) {
    struct Row { const char* Name; const char* Argument; };
    const Row rows[] = {
        // quit() outside the event loop did nothing: the program went on as if the lines were read.
        {"a std::exception", "std"},
        // Only std::exception was caught: any other object ended the program without the lines.
        {"an object of another type", "other"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempEnvironment env;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(BL_HELPERS_DIR "/errorsgui_detailsfail"), {QString::fromLatin1(row.Argument)});
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(process.exitCode(), 1) << out.toStdString() << err.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("box=Zeile 1\nZeile 2\n"))) << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("returned"))) << out.toStdString();
    }
}
