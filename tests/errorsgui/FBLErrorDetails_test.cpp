/*
 * Tests the error-details window: its layout at 96 pixels per inch, its plain-text handling of
 * added lines, saving as UTF-16 through the presenter's file request, the error shown when saving
 * fails, and opening it modally through the Qt presenter and through an error cascade. Layout
 * checks first wait for the caption and button panel to settle, because both are finished from the
 * event loop. Modal cases install the Qt presenter and register a DriveNextDialog driver before
 * the call that opens the window, because that call blocks until the window closes. Save cases use
 * TRecordingPresenter, which records file requests and messages and returns only the file answers
 * the test scripted.
 */
#include "DialogTestSupport.h"
#include "TestSupport.h"
#include "errors/BLErrorCascade.h"
#include "errors/BLTaskDlg.h"
#include "errors/FBLErrorDetails.h"
#include "forms/BLButtonPanel.h"
#include "util/Exception.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {

// Builds the bytes Save is expected to write: UTF-16 little-endian with a byte order mark before
// the first character.
QByteArray Utf16LEWithBom(const QString& Text) {
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    return encoder.encode(Text);
}

// The window's own caption and buttons are translated after construction, from the event loop.
void ShowAndSettle(TFormBLErrorDetails& Form) {
    Form.show();
    // Waits until the caption reads the translated text and the bottom panel has a width.
    // ArrangeButtons runs only after both, so the button positions checked later rest on the
    // panel's laid-out width.
    ASSERT_TRUE(WaitFor([&] { return Form.Caption() == "Fehlerdetails" && Form.ButtonPanel()->PanelUnten()->width() > 0; }));
    Form.ButtonPanel()->ArrangeButtons();
}

}  // namespace

TEST(TFormBLErrorDetails, LayoutAndComponents) {
    // Every size below is in pixels at 96 dpi, where MulDivPixelsPerInch(100) yields 100
    // unchanged. At any other scale the test stops instead of comparing scaled sizes.
    ASSERT_EQ(TBLForm::MulDivPixelsPerInch(100), 100) << "the sizes below assume 96 pixels per inch";
    TFormBLErrorDetails form;
    ShowAndSettle(form);
    EXPECT_EQ(form.size(), QSize(598, 292));
    // The minimum counts the title bar, as the window's outer size.
    EXPECT_EQ(form.minimumSize(), QSize(360, 300 - form.style()->pixelMetric(QStyle::PM_TitleBarHeight)));
    // The default height of 292 lies above the minimum, so the window can still be made smaller.
    EXPECT_LT(form.minimumSize().height(), 292);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    QWidget* panelMain = form.findChild<QWidget*>("PanelMain");
    ASSERT_NE(panelMain, nullptr);
    EXPECT_EQ(form.Memo()->parentWidget(), panelMain);
    // The memo fills PanelMain with an 8-pixel margin on every side.
    EXPECT_EQ(form.Memo()->geometry(), panelMain->rect().adjusted(8, 8, -8, -8));
    EXPECT_EQ(form.ButtonPanel()->height(), 40);
    // The 40-pixel button panel ends exactly at the form's bottom edge.
    EXPECT_EQ(form.ButtonPanel()->geometry().bottom(), form.rect().bottom());
    EXPECT_TRUE(form.Memo()->isReadOnly());
    EXPECT_EQ(form.Memo()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // The memo starts empty, because nothing was added before AddLines.
    EXPECT_TRUE(form.Memo()->document()->isEmpty());

    // Visible: the save button on the left, the close button on the right; no other wizard button.
    QWidget* save = form.ButtonPanel()->GetCustomButton("btnSave");
    QWidget* close = form.ButtonPanel()->GetButton(TBLButtonType::btSchliessen);
    ASSERT_NE(save, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(static_cast<QPushButton*>(save)->text(), "Speichern...");
    EXPECT_TRUE(save->isVisible());
    EXPECT_TRUE(close->isVisible());
    // The save button ends left of where the close button starts, and it starts in the left half
    // of the form.
    EXPECT_LT(save->x() + save->width(), close->x());
    EXPECT_LT(save->x(), form.width() / 2);
    for (TBLButtonType other : {TBLButtonType::btWeiter, TBLButtonType::btZurueck, TBLButtonType::btEnde,
                                TBLButtonType::btStarten, TBLButtonType::btUebernehmen}) {
        // A wizard button may not exist at all; only the ones that exist must be hidden.
        if (QWidget* button = form.ButtonPanel()->GetButton(other)) {
            EXPECT_FALSE(button->isVisible()) << button->objectName().toStdString();
        }
    }

    static_cast<QPushButton*>(close)->click();
    EXPECT_FALSE(form.isVisible());
}

TEST(TFormBLErrorDetails, LinesAreShownAsTextNeverAsMarkup) {
    TFormBLErrorDetails form;
    // Markup, an entity, a link and an empty line must all come back unchanged. The empty line
    // keeps its own place, so joining gives two newlines in a row.
    const QStringList lines{"<b>Zeile</b> &amp; <a href=\"x\">Link</a>", "", "[Fehler] 2024-05-06 | <script>"};
    form.AddLines(lines);
    EXPECT_EQ(form.Lines(), lines);
    EXPECT_EQ(form.Memo()->toPlainText(), lines.join('\n'));
    // A second AddLines appends after the earlier lines and does not replace them.
    form.AddLines({"danach"});
    EXPECT_EQ(form.Lines(), lines + QStringList{"danach"});
}

TEST(TFormBLErrorDetails, SaveWritesTheLinesAsUtf16WithBom) {
    TTempEnvironment env;
    TRecordingPresenter presenter;
    TFormBLErrorDetails form;
    form.AddLines({"Zeile 1: Prüfsumme falsch", "Zeile 2"});
    // The folder and file name given here come back as InitialDir and FileName of the file
    // request.
    form.SetSavePresets(env.FilePath("logs"), "fehler.log");
    const QString file = env.FilePath("gewaehlt/fehler.log");
    WriteBytes(file, QByteArray(200, 'x'));  // replaced, not appended to

    // With no scripted answer the request counts as cancelled, and the 200 bytes of 'x' stay as
    // they were.
    form.Save();  // cancelled: nothing written
    EXPECT_EQ(ReadBytes(file), QByteArray(200, 'x'));

    presenter.ScriptFileAnswer(file);
    form.ButtonPanel()->GetCustomButton("btnSave")->click();
    // Every line ends with "\r\n", the last one included, and the umlaut is written as one UTF-16
    // unit.
    EXPECT_EQ(ReadBytes(file), Utf16LEWithBom("Zeile 1: Prüfsumme falsch\r\nZeile 2\r\n"));

    const auto requests = presenter.FileRequests();
    // There are two requests, one from the cancelled Save and one from the button click, and only
    // the second is checked. The filter holds description|pattern pairs.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].IsOpenDialog);
    EXPECT_EQ(requests[1].DefaultExt, "log");
    EXPECT_EQ(requests[1].Filter, "Log Datei (*.log)|*.log|Alle Dateien(*.*)|*.*");
    EXPECT_EQ(requests[1].InitialDir, env.FilePath("logs"));
    EXPECT_EQ(requests[1].FileName, "fehler.log");
}

TEST(TFormBLErrorDetails, AFailedSaveIsShownAsAnError) {
    TTempEnvironment env;
    TRecordingPresenter presenter;
    TFormBLErrorDetails form;
    form.AddLines({"Zeile"});
    WriteBytes(env.FilePath("datei"), "x");
    // The path lies below an existing file, so its folders cannot be made. Save reports this as
    // exactly one message of kind pkError.
    presenter.ScriptFileAnswer(env.FilePath("datei/kein/ordner.log"));  // below a file: cannot be created
    form.Save();
    ASSERT_EQ(presenter.Messages().size(), 1u);
    EXPECT_EQ(presenter.Messages()[0].Kind, TPresenterKind::pkError);
}

TEST(TBLQtPresenter, ErrorDetailsOpenModallyWithTenThousandLines) {
    TInstalledQtPresenter installed;
    QStringList lines;
    for (int i = 1; i <= 10000; ++i)
        lines.append(QStringLiteral("[Fehler] 2024-05-06 07:08:09 | Zeile %1: Wert fehlt").arg(i));
    bool seen = false;
    // The driver is registered before ShowErrorDetails, which blocks in the window's modal loop.
    // The driver's timer then runs inside that loop.
    DriveNextDialog<TFormBLErrorDetails>([&](TFormBLErrorDetails* form) {
        seen = true;
        EXPECT_EQ(form->Caption(), "Fehlerliste");
        // Each of the 10000 lines becomes one block of the memo.
        EXPECT_EQ(form->Memo()->blockCount(), 10000);
        QScrollBar* bar = form->Memo()->verticalScrollBar();
        EXPECT_GT(bar->maximum(), 0);
        // After scrolling to the end and processing events, the block at the top-left must be
        // beyond 9900. This shows that the whole text was laid out and can be scrolled.
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        EXPECT_GT(form->Memo()->cursorForPosition(QPoint(0, 0)).blockNumber(), 9900);
        form->ButtonPanel()->GetButton(TBLButtonType::btSchliessen)->click();
    });
    ShowErrorDetails(lines, "/tmp", "fehler.log", "Fehlerliste");
    EXPECT_TRUE(seen);
}

// Answering OK (no details) is covered with the recording presenter in the errors tests.
TEST(TBLQtPresenter, CascadeShowOpensTheDetailsFromItsDetailsButton) {
    TInstalledQtPresenter installed;
    TBLErrorCascade cascade;
    cascade.AddError("Kaputt", {"Datei: Etk.blk"});
    bool detailsSeen = false;
    // Both drivers poll at once, but each acts only on a modal widget of its own type. The second
    // therefore waits until the Details button has opened the details window.
    DriveNextDialog<TBLCustomTaskDialog>([](TBLCustomTaskDialog* dialog) {
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            // Removing '&' strips the mnemonic marker, so a label such as "&Details..." still
            // matches.
            if (button->text().remove('&') == QLatin1String("Details...")) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button Details...";
        // Escape closes the task dialog, so cascade.Show returns even when the button is missing.
        SendKey(dialog, Qt::Key_Escape);
    });
    DriveNextDialog<TFormBLErrorDetails>([&](TFormBLErrorDetails* form) {
        detailsSeen = true;
        EXPECT_EQ(form->Caption(), "Titel");
        // The detail line follows its error text after a single space in the details window.
        EXPECT_TRUE(form->Memo()->toPlainText().contains("Kaputt Datei: Etk.blk"));
        form->close();
    });
    // The title given to Show becomes the caption of the details window.
    cascade.Show("Die Datei enthält Fehler", nullptr, "Titel", "fehler.log", "/tmp");
    EXPECT_TRUE(detailsSeen);
}
