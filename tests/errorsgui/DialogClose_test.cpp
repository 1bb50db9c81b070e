// Closing a dialog from its title bar: the window system's close request reaches the window as it
// does from the close button, through the dialog's QWindow.
#include "DialogTestSupport.h"
#include "TestSupport.h"
#include "errors/BLDialogs.h"
#include "errors/BLTaskDialogTemplate.h"
#include "errors/EtkDialogs.h"

#include <QPushButton>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace {

void CloseFromTitleBar(QWidget* Window) {
    ASSERT_NE(Window->windowHandle(), nullptr);
    Window->windowHandle()->close();
}

}  // namespace

TEST(DialogClose, ClosingATaskDialogAnswersWhatEscapeAnswers) {
    TInstalledQtPresenter presenter;
    using enum TMsgDlgBtn;
    const auto message = [](TMsgDlgButtons Buttons) {
        return [Buttons] { return ShowMessageDlg("Nachricht", TMsgDlgType::mtWarning, Buttons); };
    };
    const auto links = [] {
        bool checked = false;
        return ChooseCommand("Was möchten Sie tun?", {"Herunterladen", "Beenden"}, {}, checked);
    };
    struct Row {
        const char* Name;
        std::function<int()> Show;
        bool Closes;  // false: closing is ignored, as Escape is
        int Expected;
    };
    const Row rows[] = {
        // Closing answered 2 (Cancel), an answer AskYesNo must never give.
        {"Yes/No: No", [] { return AskYesNo("Katalog schließen?"); }, true, 7},
        {"OK only: OK", message(MsgDlgButtons({mbOK})), true, 1},
        {"OK and Cancel: Cancel", message(MsgDlgButtons({mbOK, mbCancel})), true, 2},
        {"Abort, Retry, Ignore: Abort", message(MsgDlgButtons({mbAbort, mbRetry, mbIgnore})), true, 3},
        // Escape does nothing here, so closing does nothing; the row ends with Retry.
        {"Retry alone: stays open", message(MsgDlgButtons({mbRetry})), false, 4},
        {"command links: Cancel", links, true, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        bool closed = false;
        DriveNextDialog<TBLCustomTaskDialog>([&](TBLCustomTaskDialog* dialog) {
            CloseFromTitleBar(dialog);
            closed = !dialog->isVisible();
            if (!closed)
                dialog->ClickButton(4);
        });
        EXPECT_EQ(row.Show(), row.Expected);
        EXPECT_EQ(closed, row.Closes);
    }
}

TEST(DialogClose, ClosingTheTimeoutDialogContinuesOrIsIgnored) {
    struct Row { const char* Name; bool ContinueEnabled; int Key; bool Visible; bool Continue; };
    const Row rows[] = {
        // Closing only hid the dialog: the wait went on with nothing on screen to end it.
        {"close: continue", true, 0, false, true},
        {"close while continuing is impossible: stays", false, 0, true, false},
        // Escape hid it the same way when the continue button was disabled.
        {"Escape while continuing is impossible: stays", false, Qt::Key_Escape, true, false},
        {"Escape: continue", true, Qt::Key_Escape, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TBLTimeoutDLG dialog;
        dialog.SetMessage("Die Datei Etk.blk kann nicht zum Schreiben geöffnet werden!");
        dialog.ButtonContinue()->setEnabled(row.ContinueEnabled);
        dialog.Start("In das Ausgabeverzeichnis kann nicht geschrieben werden.", 0);
        ASSERT_TRUE(WaitFor([&] { return dialog.isVisible(); }));
        if (row.Key != 0)
            SendKey(dialog.focusWidget() ? dialog.focusWidget() : &dialog, row.Key);
        else
            CloseFromTitleBar(&dialog);
        EXPECT_FALSE(dialog.ExitRequested());
        EXPECT_EQ(dialog.isVisible(), row.Visible);
        EXPECT_EQ(dialog.ContinueRequested(), row.Continue);
    }
}
