// Keys as a keyboard user sends them: to the widget that has the focus, never to the dialog itself.
#include "DialogTestSupport.h"
#include "TestSupport.h"
#include "errors/BLDialogs.h"
#include "errors/BLErrorCascade.h"
#include "errors/BLTaskDialogTemplate.h"
#include "errors/EtkDialogs.h"
#include "errors/FBLErrorDetails.h"
#include "forms/BLButtonPanel.h"

#include <QCheckBox>
#include <QCommandLinkButton>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Press and release, as a key stroke arrives; Space clicks a button only on its release.
void StrokeKey(QWidget* Target, int Key) {
    // Only Space and Return carry text; keypad Enter and other keys are sent with none.
    const QString text = Key == Qt::Key_Space ? QStringLiteral(" ") : Key == Qt::Key_Return ? QStringLiteral("\r") : QString();
    QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier, text);
    // sendEvent delivers at once, so the dialog's reaction can be checked right after the call.
    QApplication::sendEvent(Target, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Qt::NoModifier, text);
    QApplication::sendEvent(Target, &release);
}

// Gives Widget the focus as Tab would and answers the window's focus widget, which gets the keys.
QWidget* FocusOn(QWidget* Widget) {
    // The window is activated first. The returned focus widget lets callers check that the focus
    // really landed on Widget.
    Widget->activateWindow();
    Widget->setFocus(Qt::TabFocusReason);
    return Widget->window()->focusWidget();
}

// An index past the last link gives null, which the row's ASSERT_NE then reports.
QWidget* CommandLink(TBLCustomTaskDialog* Dialog, int Index) {
    const QList<QCommandLinkButton*> links = Dialog->findChildren<QCommandLinkButton*>();
    return Index < links.size() ? links.at(Index) : nullptr;
}

}  // namespace

TEST(DialogKeyboard, EnterAndSpacePressTheFocusedButtonOfTaskDialogs) {
    TInstalledQtPresenter presenter;
    using enum TMsgDlgBtn;
    const auto okCancel = [] { return ShowMessageDlg("Änderungen verwerfen?", TMsgDlgType::mtWarning, MsgDlgButtons({mbOK, mbCancel})); };
    const auto yesNo = [] { return AskYesNo("Katalog schließen?"); };
    const auto links = [] {
        bool checked = false;
        return ChooseCommand("Was möchten Sie tun?", {"Herunterladen\nvom Hersteller", "Ordner wählen", "Beenden"}, {},
                             checked);
    };
    const auto withCheckBox = [] {
        bool checked = false;
        return TaskMessageDlg(nullptr, "Titel", "Datei ersetzen?", TMsgDlgType::mtConfirmation,
                              MsgDlgButtons({mbOK, mbCancel}), mbOK, {}, "Nicht mehr fragen", checked, {}, {}, {});
    };
    struct Row {
        const char* Name;
        std::function<int()> Show;
        std::function<QWidget*(TBLCustomTaskDialog*)> Focus;
        int Key;
        int Expected;
    };
    // Each row names the dialog to show, the widget to focus, the key to stroke and the answer the
    // stroke must give.
    const Row rows[] = {
        // Enter on No did nothing: no button was default and none took Enter for itself.
        {"Yes/No: Enter on No", yesNo, [](TBLCustomTaskDialog* d) { return d->ButtonById(7); }, Qt::Key_Return, 7},
        {"Yes/No: keypad Enter on Yes", yesNo, [](TBLCustomTaskDialog* d) { return d->ButtonById(6); }, Qt::Key_Enter, 6},
        {"Yes/No: Space on No", yesNo, [](TBLCustomTaskDialog* d) { return d->ButtonById(7); }, Qt::Key_Space, 7},
        // Enter on the focused Cancel pressed the default OK.
        {"OK/Cancel: Enter on Cancel", okCancel, [](TBLCustomTaskDialog* d) { return d->ButtonById(2); }, Qt::Key_Return, 2},
        {"OK/Cancel: Space on Cancel", okCancel, [](TBLCustomTaskDialog* d) { return d->ButtonById(2); }, Qt::Key_Space, 2},
        {"OK/Cancel: Enter on the check box presses the default", withCheckBox,
         [](TBLCustomTaskDialog* d) { return d->findChild<QCheckBox*>("Verification"); }, Qt::Key_Return, 1},
        // Enter on a command link pressed the default Cancel: the choice became -1.
        {"command links: Enter on the second link", links, [](TBLCustomTaskDialog* d) { return CommandLink(d, 1); },
         Qt::Key_Return, 1},
        {"command links: Space on the third link", links, [](TBLCustomTaskDialog* d) { return CommandLink(d, 2); },
         Qt::Key_Space, 2},
        {"command links: Enter on Cancel", links, [](TBLCustomTaskDialog* d) { return d->ButtonById(2); }, Qt::Key_Return, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        bool focused = false;
        bool closedByKey = false;
        DriveNextDialog<TBLCustomTaskDialog>([&](TBLCustomTaskDialog* dialog) {
            QWidget* target = row.Focus(dialog);
            ASSERT_NE(target, nullptr);
            focused = FocusOn(target) == target;
            // The key goes to the focus widget, not to the dialog, so only the widget's own
            // handling or the default button can react.
            StrokeKey(dialog->focusWidget(), row.Key);
            closedByKey = !dialog->isVisible();
            // If the key left the dialog open, Cancel is clicked when present and No otherwise, so
            // the Show call returns and closedByKey fails the row.
            if (!closedByKey)
                dialog->ClickButton(dialog->ButtonById(2) ? 2 : 7);  // ends the row
        });
        const int answer = row.Show();
        EXPECT_TRUE(focused);
        EXPECT_TRUE(closedByKey);
        EXPECT_EQ(answer, row.Expected);
    }
}

TEST(DialogKeyboard, EnterOnTheExpanderOpensTheDetailsAndKeepsTheMessage) {
    TInstalledQtPresenter presenter;
    bool stillShown = false;
    bool expanded = false;
    DriveNextDialog<TBLCustomTaskDialog>([&](TBLCustomTaskDialog* dialog) {
        auto* expander = dialog->findChild<QToolButton*>("Expander");
        ASSERT_NE(expander, nullptr);
        ASSERT_EQ(FocusOn(expander), expander);
        // Enter on the focused expander must expand the details and leave the dialog open.
        StrokeKey(expander, Qt::Key_Return);
        stillShown = dialog->isVisible();
        expanded = dialog->findChild<QPlainTextEdit*>("ExpandedInformation")->isVisible();
        // Enter on the focused OK button then ends the dialog with 1.
        StrokeKey(FocusOn(dialog->ButtonById(1)), Qt::Key_Return);
    });
    // Enter on the expander pressed OK before the details could be read.
    EXPECT_EQ(ShowMessageWithDetails("Der Katalog ist unvollständig.", "Datei lib/teile.jar fehlt"), 1);
    EXPECT_TRUE(stillShown);
    EXPECT_TRUE(expanded);
}

TEST(DialogKeyboard, EnterOnDetailsOfAnErrorCascadeOpensTheDetailsWindow) {
    TInstalledQtPresenter presenter;
    TBLErrorCascade cascade;
    // Adds one error with one detail line; the cascade's dialog then offers "Details..." as button
    // id 7.
    cascade.AddError("Eintrag fehlt", QStringList{"VIEWER\\Port"});
    bool detailsShown = false;
    DriveNextDialog<TBLCustomTaskDialog>([&](TBLCustomTaskDialog* dialog) {
        QWidget* details = dialog->ButtonById(7);
        ASSERT_NE(details, nullptr);
        ASSERT_EQ(FocusOn(details), details);
        StrokeKey(details, Qt::Key_Return);
        // If Enter did not close the dialog, OK ends it, no details form opens and detailsShown
        // stays false.
        if (dialog->isVisible())
            dialog->ClickButton(1);
    });
    // Both callbacks are queued before Show: first for the cascade's task dialog, then for the
    // details form that Enter on "Details..." should open.
    DriveNextDialog<TFormBLErrorDetails>([&](TFormBLErrorDetails* form) {
        detailsShown = true;
        form->close();
    });
    // Enter on "Details..." answered OK, the default, and no details were shown.
    cascade.Show("Die Projektdatei enthält Fehler.", nullptr, "Fehlerdetails", "fehler.log", {}, TMsgDlgType::mtError);
    EXPECT_TRUE(detailsShown);
}

TEST(DialogKeyboard, EnterPressesTheFocusedButtonOfTheErrorDetailsWindow) {
    TInstalledQtPresenter presenter;
    TFormBLErrorDetails form;
    form.AddLines({"Zeile 1"});
    bool saveAsked = false;
    DriveNextDialog<QFileDialog>([&](QFileDialog* dialog) {
        saveAsked = true;
        dialog->reject();
    });
    bool stillShown = false;
    // A zero-delay timer runs this once ShowModal's event loop is running.
    QTimer::singleShot(0, &form, [&] {
        QWidget* save = form.ButtonPanel()->GetCustomButton("btnSave");
        ASSERT_NE(save, nullptr);
        ASSERT_EQ(FocusOn(save), save);
        // Enter on "Speichern..." pressed the default close button.
        StrokeKey(save, Qt::Key_Return);
        // The form must still be open after the save dialog is rejected, showing that Enter
        // pressed Save and not the default close button.
        stillShown = form.isVisible();
        QWidget* close = form.ButtonPanel()->GetButton(TBLButtonType::btSchliessen);
        // Enter on the focused close button must close the form, which ends ShowModal.
        StrokeKey(FocusOn(close), Qt::Key_Return);
    });
    form.ShowModal();
    EXPECT_TRUE(saveAsked);
    EXPECT_TRUE(stillShown);
    EXPECT_FALSE(form.isVisible());
}

TEST(DialogKeyboard, EnterAndSpacePressTheFocusedButtonOfTheTimeoutDialog) {
    struct Row { const char* Name; const char* Button; int Key; bool Exit; bool Continue; };
    const Row rows[] = {
        // Enter on the focused exit button pressed the default continue button.
        {"Enter on exit", "ButtonExit", Qt::Key_Return, true, false},
        {"Space on exit", "ButtonExit", Qt::Key_Space, true, false},
        {"Enter on continue", "ButtonContinue", Qt::Key_Return, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TBLTimeoutDLG dialog;
        dialog.SetMessage("Die Datei Etk.blk kann nicht zum Lesen geöffnet werden!");
        dialog.Start("Die Datei ist von einem anderen Benutzer gesperrt", 0);
        auto* button = dialog.findChild<QPushButton*>(row.Button);
        ASSERT_NE(button, nullptr);
        // Focus is retried until it lands, since the dialog may not be active right after Start.
        ASSERT_TRUE(WaitFor([&] { return FocusOn(button) == button; }));
        StrokeKey(button, row.Key);
        // Each stroke must set exactly the request of the pressed button and not the other.
        EXPECT_EQ(dialog.ExitRequested(), row.Exit);
        EXPECT_EQ(dialog.ContinueRequested(), row.Continue);
    }
}
