/*
 * Tests the lock-wait dialog, the shortened file name it shows, the timeout handler in unattended
 * runs and the file dialog wrapper. The lock tests start a lockholder helper that holds the file
 * open for writing and wait for its "locked" line. They then install TimeoutDialogHandler through
 * SetOpenFileTimeoutHandler and put the previous handler back afterwards, so later tests keep
 * their own handler.
 */
#include "DialogTestSupport.h"
#include "TestSupport.h"
#include "config/ConfigTestSupport.h"
#include "errors/BLDialogs.h"
#include "errors/EtkDialogs.h"
#include "errors/EtkTypes.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Returns the first shown TBLTimeoutDLG among the top-level widgets, or null when none is visible;
// tests use null to see that the dialog closed or never opened.
TBLTimeoutDLG* VisibleTimeoutDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TBLTimeoutDLG*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

}  // namespace

TEST(TBLTimeoutDLG, ClosesByItselfWhenTheFileBecomesFree) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    WriteBytes(file, "content");
    THelperProcess holder("lockholder", {file, "write"});
    ASSERT_TRUE(holder.WaitForLine("locked"));
    // The previous handler is kept so it can be restored once the open call has returned.
    const TOpenFileTimeoutHandler previous = SetOpenFileTimeoutHandler(TimeoutDialogHandler());
    QString title, message;
    bool continueEnabled = false;
    // Once the dialog shows, the holder lets go; the waiting call must then open the file and close it.
    auto* watcher = new QTimer();
    // The timer polls every 10 ms, and it can fire only while an event loop runs inside
    // OpenFileWaitForLock.
    QObject::connect(watcher, &QTimer::timeout, watcher, [&] {
        if (TBLTimeoutDLG* dialog = VisibleTimeoutDialog()) {
            // Stopping first means the values come from the first visible dialog and the holder is
            // finished only once.
            watcher->stop();
            title = dialog->TitleText();
            message = dialog->Message();
            continueEnabled = dialog->ButtonContinue()->isEnabled();
            // Releasing the lock while the dialog is shown lets the waiting open succeed, and the
            // dialog must then close by itself.
            holder.Finish();
        }
    });
    watcher->start(10);
    Platform::TLockedFile opened = OpenFileWaitForLock(file, TOpenFileMode::ofmRead, true, 200ms);
    // The timer has no parent, so it is deleted here.
    delete watcher;
    SetOpenFileTimeoutHandler(previous);
    // Null here means the dialog closed itself once the file opened.
    EXPECT_EQ(VisibleTimeoutDialog(), nullptr);
    EXPECT_EQ(title, "Die Datei ist von einem anderen Benutzer gesperrt");
    EXPECT_EQ(message, "Die Datei " + ShortenedFileName(file) + " kann nicht zum Lesen geöffnet werden!\n"
                       "Es wird gewartet, bis die Sperre wieder aufgehoben wird.");
    EXPECT_TRUE(continueEnabled);
    QByteArray bytes;
    ASSERT_TRUE(opened.ReadAll(bytes));
    EXPECT_EQ(bytes, QByteArray("content"));
}

TEST(TBLTimeoutDLG, ReportsAnExitRequestAfterTheAutomaticEndOrTheExitButton) {
    TBLTimeoutDLG dialog;
    // With a nonzero second argument the dialog ends by itself and reports an exit request, which
    // WaitFor waits for.
    dialog.Start("Titel", 300);
    EXPECT_FALSE(dialog.ExitRequested());
    EXPECT_TRUE(WaitFor([&] { return dialog.ExitRequested(); }));
    // With 0 the request stays false until the exit button is clicked.
    dialog.Start("Titel", 0);
    EXPECT_FALSE(dialog.ExitRequested());
    dialog.ButtonExit()->click();
    EXPECT_TRUE(dialog.ExitRequested());
    dialog.SetExitCaption("Ende");
    // The exit button is resized to fit its caption plus 16 pixels.
    EXPECT_EQ(dialog.ButtonExit()->width(), dialog.ButtonExit()->fontMetrics().horizontalAdvance("Ende") + 16);
}

// Names of up to 50 characters stay as they are; longer names keep 25 characters at each end
// joined by " ...... ", and blanks at the cut are trimmed.
TEST(ShortenedFileName, KeepsFiftyCharactersAroundTheDots) {
    struct Row { const char* Name; QString FileName; QString Expected; };
    const Row rows[] = {
        {"short names stay", "/daten/Etk.blk", "/daten/Etk.blk"},
        {"fifty stay", QString(50, 'a'), QString(50, 'a')},
        {"long names keep both ends", "/home/haendler/kataloge/2024/motorrad/Etk.blk" + QString(20, 'x'),
         "/home/haendler/kataloge/2 ...... k.blkxxxxxxxxxxxxxxxxxxxx"},
        {"blanks at the cut are trimmed", QString(24, 'a') + "   " + QString(24, 'b'), QString(24, 'a') + " ...... " + QString(24, 'b')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(ShortenedFileName(row.FileName), row.Expected);
    }
}

TEST(TimeoutDialogHandler, ShowsNothingInUnattendedRuns) {
    TTempEnvironment env;
    // With BL_DIALOGS set to "auto" the handler shows no dialog, so the open fails with
    // EFOpenError.
    env.Set("BL_DIALOGS", "auto");
    const QString file = env.FilePath("Etk.blk");
    WriteBytes(file, "content");
    THelperProcess holder("lockholder", {file, "write"});
    ASSERT_TRUE(holder.WaitForLine("locked"));
    const TOpenFileTimeoutHandler previous = SetOpenFileTimeoutHandler(TimeoutDialogHandler());
    QString message;
    try {
        // Opening for reading and writing makes the error message speak of writing; if nothing is
        // thrown, message stays empty and the comparison below fails.
        OpenFileWaitForLock(file, TOpenFileMode::ofmReadWrite, true, 200ms);
    } catch (const EFOpenError& e) {
        message = e.Message();
    }
    SetOpenFileTimeoutHandler(previous);
    EXPECT_EQ(message, "Datei " + file + " wird von anderer Anwendung gesperrt und kann nicht geschrieben werden");
    EXPECT_EQ(VisibleTimeoutDialog(), nullptr);
}

TEST(ExecuteBLFileDialog, ReturnsTheChosenFileAndOption) {
    TTempEnvironment env;
    TInstalledQtPresenter presenter;
    QStringList filters;
    QString optionsTitle;
    // The callback runs on the next QFileDialog shown. It records the filters, picks the second
    // option in the "Options" combo box, whose group box carries the options title, and accepts
    // the dialog.
    DriveNextDialog<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        auto* options = dialog->findChild<QComboBox*>("Options");
        optionsTitle = qobject_cast<QGroupBox*>(options->parentWidget())->title();
        options->setCurrentIndex(1);
        dialog->selectFile(env.FilePath("Liste"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    int selected = -1;
    QString name;
    // The "Name|patterns" filter string becomes Qt name filters, with ';' turned into a blank;
    // "csv" is the extension added to a name chosen without one.
    EXPECT_TRUE(ExecuteFileDialog(nullptr, "csv", "CSV-Dateien|*.csv;*.txt|Alle Dateien|*", 1, 0, "Trennzeichen", selected,
                                  {"Komma", "Semikolon"}, false, name, "Liste speichern", env.Root()));
    EXPECT_EQ(name, env.FilePath("Liste.csv"));  // the default extension is added
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(filters, (QStringList{"CSV-Dateien (*.csv *.txt)", "Alle Dateien (*)"}));
    EXPECT_EQ(optionsTitle, "Trennzeichen");
}
