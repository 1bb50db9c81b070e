// What a screen reader finds in the dialogs: every control named, the title band read as a heading.
#include "AccessibilityTestSupport.h"
#include "DialogTestSupport.h"
#include "TestSupport.h"
#include "errors/BLDialogs.h"
#include "errors/BLTaskDialogTemplate.h"
#include "errors/EtkDialogs.h"
#include "errors/FBLErrorDetails.h"

#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

TEST(Accessibility, EveryControlOfTheTaskDialogsHasAName) {
    // Shows real Qt dialogs, so the accessibility tree being walked is the one a screen reader
    // would get.
    TInstalledQtPresenter presenter;
    using enum TMsgDlgBtn;
    struct Row { const char* Name; std::function<void()> Show; };
    const Row rows[] = {
        {"Yes/No", [] { AskYesNo("Katalog schließen?"); }},
        {"message with details", [] { ShowMessageWithDetails("Der Katalog ist unvollständig.", "lib/teile.jar fehlt"); }},
        {"command links with a check box", [] {
             bool checked = false;
             ChooseCommand("Was möchten Sie tun?", {"Herunterladen\nvom Hersteller", "Beenden"}, "Nicht mehr fragen", checked);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        int controls = 0;
        // Starts as "no dialog", so the expectation fails with that text if the handler never
        // runs.
        QStringList unnamed{QStringLiteral("no dialog")};
        // The handler is registered before row.Show(), which blocks in the modal dialog until the
        // handler closes it.
        DriveNextDialog<TBLCustomTaskDialog>([&](TBLCustomTaskDialog* dialog) {
            if (auto* expander = dialog->findChild<QToolButton*>("Expander"); expander && expander->isVisible())
                expander->click();  // the details edit shows, and is walked too
            unnamed = UnnamedControls(dialog, &controls);
            // Escape closes the dialog, so row.Show() returns and the next row can start.
            SendKey(dialog, Qt::Key_Escape);
        });
        row.Show();
        // At least two controls, so an empty walk cannot pass by finding nothing unnamed.
        EXPECT_GE(controls, 2);
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
    }
}

TEST(Accessibility, TheTimeoutDialogReadsItsHeadlineAndNamesItsControls) {
    TBLTimeoutDLG dialog;
    dialog.SetMessage("Die Datei Etk.blk kann nicht zum Lesen geöffnet werden!");
    dialog.Start("Die Datei ist von einem anderen Benutzer gesperrt", 0);
    // The controls are walked only once the dialog is visible.
    ASSERT_TRUE(WaitFor([&] { return dialog.isVisible(); }));
    // The band was a nameless pane: the headline was never read out.
    EXPECT_EQ(HeadingOf(&dialog), "Die Datei ist von einem anderen Benutzer gesperrt");
    int controls = 0;
    const QStringList unnamed = UnnamedControls(&dialog, &controls);
    EXPECT_EQ(controls, 3);  // the heading and two buttons
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
}

TEST(Accessibility, EveryControlOfTheErrorDetailsWindowHasAName) {
    TFormBLErrorDetails form;
    form.AddLines({"Etk.blk:12 Eintrag fehlt"});
    form.show();
    // Waits until the caption is set before walking the form.
    ASSERT_TRUE(WaitFor([&] { return form.Caption() == "Fehlerdetails"; }));
    int controls = 0;
    const QStringList unnamed = UnnamedControls(&form, &controls);
    // A lower bound, so added controls still pass as long as each one is named.
    EXPECT_GE(controls, 3);  // the list, save and close
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
}
