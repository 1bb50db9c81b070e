// Renders the main dialogs offscreen into the screenshots folder for review by eye, and checks that
// no text of them is cut off.
#include "DialogTestSupport.h"
#include "ScreenshotTestSupport.h"
#include "TestSupport.h"
#include "errors/BLDialogs.h"
#include "errors/BLErrorCascade.h"
#include "errors/FBLErrorDetails.h"
#include "errors/LanguageTestSupport.h"
#include "errors/BLTaskDialogTemplate.h"
#include "errors/EtkDialogs.h"
#include "errors/_LanguageDLL.h"
#include "forms/BLButtonPanel.h"

#include <QDir>
#include <QFileDialog>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A French translator for the marked texts these dialogs show.
QString French(const QString& Text) {
    // The table is keyed by the marked "!!" texts. Any text not in it goes to TranslateText.
    static const QHash<QString, QString> table = {
        {"!!&Ja", "&Oui"}, {"!!&Nein", "&Non"}, {"!!OK", "OK"}, {"!!Abbrechen", "Annuler"},
        {"!!Mehr Details", "Plus de détails"}, {"!!Weniger Details", "Moins de détails"},
        {"!!Die Ersatzteilliste wurde geändert. Änderungen speichern?",
         "La liste des pièces détachées a été modifiée. Enregistrer les modifications ?"},
    };
    // TranslateText is an argument of value, so it runs on every call, even when the table holds
    // the text.
    return table.value(Text, TranslateText(Text));
}

}  // namespace

TEST(Screenshots, MainDialogs) {
    TInstalledQtPresenter presenter;
    // Each capture queues a driver for the next task dialog. It has to come before the call that
    // opens that dialog, because that call blocks until the dialog closes.
    const auto capture = [](const QString& Name, bool Expand = false) {
        DriveNextDialog<TBLCustomTaskDialog>([Name, Expand](TBLCustomTaskDialog* dialog) {
            if (Expand)
                dialog->findChild<QToolButton*>("Expander")->click();
            QApplication::processEvents();
            SaveScreenshot(dialog, Name);
            // Escape closes the dialog, so the blocking call returns and the next capture can
            // follow.
            SendKey(dialog, Qt::Key_Escape);
        });
    };

    capture("message_details_expanded", true);
    ShowMessageWithDetails("Der Katalog konnte nicht vollständig geladen werden.\r\nDie Fehlerliste enthält "
                           "die betroffenen Dateien.",
                           "Datei lib/viewer.jar: Prüfsumme falsch\r\nDatei lib/teile.jar: fehlt\r\n"
                           "Datei version.txt: Version 5.2 erwartet, 5.1 gefunden");

    capture("command_link_choice");
    bool checked = false;
    // In each choice the text after "\n" is the note shown under the command; the last choice has
    // none. checked receives the state of the check box.
    ChooseCommand("Die Projektdatei ist beschädigt. Was möchten Sie tun?",
                  {"Sicherung wiederherstellen\nDie letzte Sicherung vom Programmstart wird verwendet.",
                   "Trotzdem öffnen\nFehlerhafte Einträge werden übersprungen.", "Programm beenden"},
                  "Diese Frage nicht mehr stellen", checked, {true, true, true});

    capture("question_markup");
    // Angle brackets and an ampersand in the question show in the picture whether the text appears
    // as written.
    AskYesNo("Soll die Datei <Teile & Preise.csv> überschrieben werden?");

    // SetTextTranslator returns the translator it replaces, and it is put back at the end so later
    // tests get the usual translation.
    const TTextTranslator previous = SetTextTranslator(French);
    capture("question_french");
    // Translate sends the marked question through French, and the buttons' marked labels take the
    // same route.
    AskYesNo(Translate("!!Die Ersatzteilliste wurde geändert. Änderungen speichern?"));
    capture("details_french", true);
    ShowMessageWithDetails("La liste n'a pas pu être importée.", "Ligne 12 : prix manquant");
    SetTextTranslator(previous);
}

TEST(Screenshots, TimeoutDialog) {
    // The timeout dialog is built directly, so no presenter is installed.
    TBLTimeoutDLG dialog;
    dialog.SetMessage("Die Datei /home/haendler/kataloge/ ...... /motorrad/Etk.blk kann nicht zum Lesen geöffnet "
                      "werden!\nEs wird gewartet, bis die Sperre wieder aufgehoben wird.");
    dialog.Start("Die Datei ist von einem anderen Benutzer gesperrt", 0);
    // Processing events lets the dialog paint before it is grabbed.
    QApplication::processEvents();
    SaveScreenshot(&dialog, "timeout_dialog");
}

TEST(Screenshots, FileDialogWithChoiceList) {
    TTempEnvironment env;
    TInstalledQtPresenter presenter;
    WriteBytes(env.FilePath("Preise.csv"), "x");
    // The file dialog is grabbed directly, and the screenshots folder is made first.
    DriveNextDialog<QFileDialog>([](QFileDialog* dialog) {
        QApplication::processEvents();
        ASSERT_TRUE(QDir().mkpath(BL_SCREENSHOTS_DIR));
        EXPECT_TRUE(dialog->grab().save(QStringLiteral(BL_SCREENSHOTS_DIR "/file_dialog_options.png")));
        // Rejecting cancels the dialog, so ExecuteFileDialog returns false.
        dialog->reject();
    });
    int selected = -1;
    QString name = "Preise.csv";
    // The filter holds description|pattern pairs. Besides the file name, the dialog shows a list
    // titled "Trennzeichen" with three entries, and selected receives the chosen entry.
    EXPECT_FALSE(ExecuteFileDialog(nullptr, "csv", "CSV-Dateien|*.csv|Alle Dateien|*", 1, 1, "Trennzeichen", selected,
                                   {"Komma", "Semikolon", "Tabulator"}, false, name, "Preisliste speichern", env.Root()));
}

namespace {

// A configuration reader's findings, in the current language.
QStringList ConfigurationErrorLines() {
    TBLErrorCascade cascade;
    // A fixed time stamp keeps the lines, and so the picture, the same on every run.
    const QDateTime stamp(QDate(2026, 3, 14), QTime(9, 41, 7));
    // Each Add returns its entry, and SetTime is set on that entry. The second detail line carries
    // markup, which must show as text.
    cascade.AddError("!!Fehler in Datei:", {"Etk.blk:12", "<Sprache code=\"\"/>"})->SetTime(stamp);
    cascade.AddWarning("!!Es sind keine Änderungen möglich.", {"QtrUser.cfg"})->SetTime(stamp);
    cascade.Add("!!Die Projekt-Konfiguration wurde soeben freigegeben.", QStringList(), TBLErrorTyp::etInfo)->SetTime(stamp);
    QStringList lines;
    // GetAsStrings writes the cascade's lines in the language it is given.
    cascade.GetAsStrings(lines, GetLanguage());
    return lines;
}

// The title bar is not in the picture: Caption is checked instead.
void SaveErrorDetails(const QString& Name, const QString& Caption) {
    TFormBLErrorDetails form;
    form.AddLines(ConfigurationErrorLines());
    form.show();
    // The caption has been translated once it no longer starts with the "!!" mark. The panel must
    // also have a width before the buttons are arranged.
    ASSERT_TRUE(WaitFor([&] { return !form.Caption().startsWith("!!") && form.ButtonPanel()->PanelUnten()->width() > 0; }));
    form.ButtonPanel()->ArrangeButtons();
    QApplication::processEvents();
    EXPECT_EQ(form.Caption(), Caption);
    SaveScreenshot(&form, Name);
}

}  // namespace

TEST(Screenshots, ErrorDetails) { SaveErrorDetails("error_details", "Fehlerdetails"); }

TEST(Screenshots, ErrorDetailsInFrench) {
    TLanguageFolder folder;
    folder.AddProgramLibraries();
    // The folder installs the program's language libraries, so the French caption at
    // SetLanguage("FR") can be found.
    folder.Install();
    SetLanguage("FR");
    SaveErrorDetails("error_details_french", "Détails de l'erreur");
}

// The focus frame must show on the second button once the keyboard moved there.
TEST(Screenshots, QuestionWithTheFocusOnItsSecondButton) {
    TInstalledQtPresenter presenter;
    bool focused = false;
    DriveNextDialog<TBLCustomTaskDialog>([&](TBLCustomTaskDialog* dialog) {
        // The answer of 7 expected from AskYesNo below shows that the button with id 7 is the one
        // the final Return presses.
        QWidget* no = dialog->ButtonById(7);
        ASSERT_NE(no, nullptr);
        // Activating the window lets the keyboard focus land on button 6 before the Tab is sent.
        dialog->activateWindow();
        ASSERT_TRUE(WaitFor([&] { return dialog->ButtonById(6)->hasFocus(); }));
        // A real Tab, so the style draws the keyboard focus frame.
        SendKey(dialog->focusWidget(), Qt::Key_Tab);
        // The outcome is kept in focused and checked only after AskYesNo has returned.
        focused = WaitFor([&] { return no->hasFocus(); });
        QApplication::processEvents();
        SaveScreenshot(dialog, "question_focus_second_button");
        // Return on the focused second button closes the dialog with that button's id.
        SendKey(no, Qt::Key_Return);
    });
    EXPECT_EQ(AskYesNo("Sollen die geänderten Stücklisten gespeichert werden?"), 7);
    EXPECT_TRUE(focused);
}
