/*
 * Checks the dialog helpers without showing a window. Each test builds a presenter first and then
 * calls the helpers. TRecordingPresenter keeps every request as a TPresenterMessage or a file
 * request, and answers unless a test scripts the answer with ScriptAnswer. THeadlessPresenter,
 * installed with InstallPresenter and restored at the end, writes one line per request to standard
 * error. Most tests run a table of rows, and SCOPED_TRACE names the row that failed.
 */
#include "TestSupport.h"
#include "errors/BLErrorCascade.h"
#include "errors/EtkDialogs.h"
#include "util/Exception.h"

#include <gtest/gtest.h>

namespace {

// Reduces each button to its id and caption, so a whole row of buttons compares in one EXPECT_EQ
// and a failure prints both lists. Enabled and the other button fields are ignored here.
std::vector<std::pair<int, QString>> IdsAndCaptions(const TPresenterMessage& Message) {
    std::vector<std::pair<int, QString>> buttons;
    for (const TPresenterButton& button : Message.Buttons)
        buttons.emplace_back(button.Id, button.Caption);
    return buttons;
}

}  // namespace

// Angle brackets, quotation mark, ampersand, blanks and codes from 128 up become decimal
// references, so "<b>" appears as text. Only a CR LF pair inside the text becomes <br>.
TEST(TextToDialogMarkup, EscapesMarkupKeepsBlanksAndTurnsLineBreaksIntoBreaks) {
    struct Row { const char* Name; QString Text; QString Expected; };
    const Row rows[] = {
        {"plain ASCII is copied", "Abc-123", "Abc-123"},
        {"a tag is shown, never interpreted", "<b>x</b>", "&#60;b&#62;x&#60;/b&#62;"},
        {"quotation mark and ampersand", "\"&amp;\"", "&#34;&#38;amp;&#34;"},
        {"blanks are never collapsed", "a  b", "a&#160;&#160;b"},
        {"CR LF inside becomes a break", "a\r\nb", "a<br>b"},
        {"CR LF ending the text is dropped", "a\r\n", "a"},
        {"lone LF and CR are dropped", "a\nb\rc", "abc"},
        {"codes from 128 up", QString::fromUtf8("Größe"), "Gr&#246;&#223;e"},
        // Two references for the halves of a surrogate pair would show two replacement characters.
        {"a character outside the BMP is one reference", QString::fromUtf8("\xF0\x9F\x98\x80"), "&#128512;"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Example: "a\r\nb" gives "a<br>b", but "a\r\n" gives "a" because a trailing pair is
        // dropped.
        EXPECT_EQ(TextToDialogMarkup(row.Text), row.Expected);
    }
}

// Seven calls go to one recording presenter, and the rows below check each request by its position
// in call order.
TEST(MessageFunctions, BuildTheButtonsDefaultAndDetailsOfTheirDialog) {
    TRecordingPresenter presenter;
    ShowInformation("Info");
    ShowWarning("Warnung");
    ShowError("Fehler");
    EXPECT_EQ(AskYesNo("Frage?"), TPresenterAnswer::Yes);  // no default: the first button answers
    ShowException(EStreamError("Datei fehlt"));
    ShowMessageWithDetails("Kaputt", "Zeile 1\r\nZeile 2");
    // The first caption "!!Details..." replaces the first button (No, id 7) without its "!!" mark.
    // The empty second caption keeps OK's own caption.
    MessageDlgWithCaptions(nullptr, "Titel", {"!!Details...", ""}, "Fehler mit Details", TMsgDlgType::mtError,
                           MsgDlgButtons({TMsgDlgBtn::mbNo, TMsgDlgBtn::mbOK}), TMsgDlgBtn::mbOK);
    const std::vector<TPresenterMessage> messages = presenter.Messages();
    // ASSERT rather than EXPECT, so the rows below never index past the end when fewer requests
    // were recorded.
    ASSERT_EQ(messages.size(), 7u);

    struct Row { const char* Name; size_t Index; TPresenterKind Kind; QString Text;
                 std::vector<std::pair<int, QString>> Buttons; int Default; };
    const Row rows[] = {
        {"information", 0, TPresenterKind::pkInformation, "Info", {{1, "OK"}}, 1},
        {"warning", 1, TPresenterKind::pkWarning, "Warnung", {{1, "OK"}}, 1},
        {"error", 2, TPresenterKind::pkError, "Fehler", {{1, "OK"}}, 1},
        // OK is the default only when present: a question has none.
        {"question", 3, TPresenterKind::pkQuestion, "Frage?", {{6, "&Ja"}, {7, "&Nein"}}, 0},
        {"exception", 4, TPresenterKind::pkError, "Datei fehlt", {{1, "OK"}}, 1},
        {"details", 5, TPresenterKind::pkError, "Kaputt", {{1, "OK"}}, 1},
        {"captions replace in kind order", 6, TPresenterKind::pkError, "Fehler mit Details", {{7, "Details..."}, {1, "OK"}}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const TPresenterMessage& message = messages[row.Index];
        EXPECT_EQ(message.Kind, row.Kind);
        EXPECT_EQ(message.Text, row.Text);
        EXPECT_EQ(IdsAndCaptions(message), row.Buttons);
        EXPECT_EQ(message.DefaultAnswer, row.Default);
        // Only ChooseCommand asks for command links, so every plain message must report false.
        EXPECT_FALSE(message.CommandLinks);
    }
    // The details stay one entry, CR LF included. They are not split into lines.
    EXPECT_EQ(messages[5].Details, QStringList{"Zeile 1\r\nZeile 2"});
    EXPECT_EQ(messages[5].CollapsedControlText, "Mehr Details");
    EXPECT_EQ(messages[5].ExpandedControlText, "Weniger Details");
    EXPECT_EQ(messages[6].Title, "Titel");
}

TEST(TaskMessageDlg, PassesTheCheckBoxBothWays) {
    TRecordingPresenter presenter;
    // The recording presenter answers without touching the check box: what went in comes back.
    bool checked = true;
    // With Cancel as the default, the recording presenter answers Cancel. The check box text and
    // state travel inside the request.
    EXPECT_EQ(TaskMessageDlg(nullptr, "T", "M", TMsgDlgType::mtWarning,
                             MsgDlgButtons({TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbHelp}),
                             TMsgDlgBtn::mbCancel, {}, "Nicht mehr fragen", checked, {}, {}, {}),
              TPresenterAnswer::Cancel);
    // The flag is passed by reference; it still reads true because the presenter left
    // VerificationChecked as it came in.
    EXPECT_TRUE(checked);
    const TPresenterMessage message = presenter.Messages().at(0);
    EXPECT_EQ(message.VerificationText, "Nicht mehr fragen");
    EXPECT_TRUE(message.VerificationChecked);
    // Help is never shown.
    EXPECT_EQ(IdsAndCaptions(message), (std::vector<std::pair<int, QString>>{{1, "OK"}, {2, "Abbrechen"}}));
}

TEST(ChooseCommand, SplitsCaptionAndNoteAndAnswersTheIndexOrMinusOne) {
    TRecordingPresenter presenter;
    bool checked = false;
    // Command answers are numbered from 100, so the scripted 101 comes back as index 1.
    presenter.ScriptAnswer(101);
    EXPECT_EQ(ChooseCommand("Was tun?", {"Reparieren\r\nDie Datei wird neu geschrieben", "Beenden"}, {}, checked,
                            {true, false}),
              1);
    // A cancelled choice comes back as -1, not as a command index.
    presenter.ScriptAnswer(TPresenterAnswer::Cancel);
    EXPECT_EQ(ChooseCommand("Was tun?", {"A"}, {}, checked), -1);
    const TPresenterMessage message = presenter.Messages().at(0);
    EXPECT_TRUE(message.CommandLinks);
    EXPECT_EQ(message.Kind, TPresenterKind::pkQuestion);
    ASSERT_EQ(message.Buttons.size(), 2u);
    // The CR LF between caption and note becomes a single LF, the form the presenter receives.
    EXPECT_EQ(message.Buttons[0].Caption, "Reparieren\nDie Datei wird neu geschrieben");
    EXPECT_EQ(message.Buttons[1].Caption, "Beenden\n");  // an empty note
    // Enabled follows the list passed to ChooseCommand position by position: {true, false}.
    EXPECT_TRUE(message.Buttons[0].Enabled);
    EXPECT_FALSE(message.Buttons[1].Enabled);
}

TEST(THeadlessPresenter, WritesOneLinePerRequestAndAnswersTheDefault) {
    THeadlessPresenter headless;
    // Keeps the presenter that was installed before, so it can be restored once all rows have run.
    TPresenter* previous = InstallPresenter(&headless);
    struct Row { const char* Name; std::function<int()> Call; int Answer; QString Line; };
    const Row rows[] = {
        {"message with details", [] { return ShowMessageWithDetails("Fehler\r\nzwei Zeilen", "Detail"); }, 1,
         "[dialog] Fehler\\nzwei Zeilen\\nDetail\n"},
        {"question without default answers its first button", [] { return AskYesNo("Weiter?"); }, 6,
         "[dialog] Weiter?\n"},
        {"command links are listed and cancelled",
         [] { bool checked = false; return ChooseCommand("Wahl", {"Eins\nNotiz", "Zwei"}, {}, checked); }, -1,
         "[dialog] Wahl\\n[Eins]\\n[Zwei]\n"},
        {"file dialogs are cancelled",
         [] { QString name = "a.txt"; return OpenFileDialog(nullptr, "txt", "Text|*.txt", name, "Datei öffnen", {}) ? 1 : 0; },
         0, "[dialog] Datei öffnen: a.txt\n"},
        {"error details: the caption, then the lines",
         [] { ShowErrorDetails({"Zeile 1: <b>fehlt</b>", "Zeile 2"}, "/tmp", "a.log", "Fehlerliste"); return 0; }, 0,
         "[dialog] Fehlerliste\\nZeile 1: <b>fehlt</b>\\nZeile 2\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // The capture starts afresh for each row, so each row sees only its own line. Line breaks
        // inside a request are written as a literal \n, which keeps every request on one line.
        testing::internal::CaptureStderr();
        const int answer = row.Call();
        const QString line = QString::fromStdString(testing::internal::GetCapturedStderr());
        // Answers: 1 is OK as the default, 6 is the first button Yes, and -1 is a cancelled
        // command choice. A cancelled file dialog returns false, which the row turns into 0.
        EXPECT_EQ(answer, row.Answer);
        EXPECT_EQ(line, row.Line);
    }
    // EXPECT failures do not stop the test, so this restore always runs.
    InstallPresenter(previous);
}

TEST(ExecuteFileDialog, AsksWithTheOptionsAndKeepsTheNameWhenCancelled) {
    TRecordingPresenter presenter;
    int selected = 7;
    QString name = "Liste.csv";
    // The recording presenter cancels file dialogs. On cancel, the name and the selected option
    // keep their values.
    EXPECT_FALSE(ExecuteFileDialog(nullptr, "csv", "CSV|*.csv|Alle|*", 2, 1, "Trennzeichen", selected,
                                   {"Komma", "Semikolon"}, false, name, "Speichern", "/tmp"));
    EXPECT_EQ(name, "Liste.csv");
    EXPECT_EQ(selected, 7);
    const TPresenterFileRequest request = presenter.FileRequests().at(0);
    EXPECT_FALSE(request.IsOpenDialog);
    EXPECT_EQ(request.Filter, "CSV|*.csv|Alle|*");
    // The filter index 2 and the default option 1 are passed on unchanged, along with the option
    // list and its title.
    EXPECT_EQ(request.FilterIndex, 2);
    EXPECT_EQ(request.Options, (QStringList{"Komma", "Semikolon"}));
    EXPECT_EQ(request.DefaultOption, 1);
    EXPECT_EQ(request.OptionsTitle, "Trennzeichen");
}

TEST(DialogTitleFromCaption, CutsAFileNameAfterTheFirstDash) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    // The file must exist: the part after " - " is cut only when it names an existing file.
    // "Motorrad" is not one, so that caption stays whole.
    WriteBytes(file, "x");
    struct Row { const char* Name; QString Caption; QString Expected; };
    const Row rows[] = {
        {"an existing file is cut", "Ruridad - " + file, "Ruridad"},
        {"other text stays", "Ruridad - Motorrad", "Ruridad - Motorrad"},
        {"no dash", "Ruridad", "Ruridad"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(DialogTitleFromCaption(row.Caption), row.Expected);
    }
}
