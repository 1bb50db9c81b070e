/*
 * Drives the task dialogs opened by the message functions and tests the TBLTaskDialog template
 * directly. Each DriveNextDialog callback runs on the next dialog shown, inspects it and then
 * answers by key or click, so the blocking call that opened the dialog returns its result. Button
 * ids match the message results: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 6 Yes, 7 No. The first button
 * added to a template gets 200.
 */
#include "DialogTestSupport.h"
#include "TestSupport.h"
#include "errors/BLTaskDlg.h"
#include "errors/BLTaskDialogTemplate.h"
#include "errors/EtkDialogs.h"

#include <QClipboard>
#include <QCommandLinkButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QThread>
#include <QToolButton>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Checks ids 1 to 7 and returns the first push button marked default; 0 means no default, as
// Yes/No dialogs expect.
int DefaultButtonId(TBLCustomTaskDialog* Dialog) {
    for (const int id : {1, 2, 3, 4, 5, 6, 7})
        if (auto* push = qobject_cast<QPushButton*>(Dialog->ButtonById(id)); push && push->isDefault())
            return id;
    return 0;
}

// Turns the label's rich text into what the reader sees, with non-breaking spaces made plain, so
// it can be compared with the message.
QString ShownText(const QLabel* Label) {
    return QTextDocumentFragment::fromHtml(Label->text()).toPlainText().replace(QChar(0x00A0), QLatin1Char(' '));
}

}  // namespace

TEST(TBLCustomTaskDialog, DefaultButtonAndEscapeFollowTheButtonSet) {
    TInstalledQtPresenter presenter;
    using enum TMsgDlgBtn;
    // Default 0 means no default button, and Escape 0 means Escape leaves the dialog open.
    struct Row { const char* Name; TMsgDlgButtons Buttons; int Default; int Escape; };
    const Row rows[] = {
        {"OK only: Escape clicks OK", MsgDlgButtons({mbOK}), 1, 1},
        {"Yes and No: no default, Escape clicks No", MsgDlgButtons({mbYes, mbNo}), 0, 7},
        {"OK and Cancel", MsgDlgButtons({mbOK, mbCancel}), 1, 2},
        {"Abort, Retry, Ignore: Escape clicks Abort (3)", MsgDlgButtons({mbAbort, mbRetry, mbIgnore}), 0, 3},
        {"Yes, No, Cancel: Cancel before No", MsgDlgButtons({mbYes, mbNo, mbCancel}), 0, 2},
        {"Retry alone: Escape does nothing but the close button", MsgDlgButtons({mbRetry}), 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        int shownDefault = -1;
        bool escapeClosed = false;
        DriveNextDialog<TBLCustomTaskDialog>([&](TBLCustomTaskDialog* dialog) {
            shownDefault = DefaultButtonId(dialog);
            SendKey(dialog, Qt::Key_Escape);
            escapeClosed = !dialog->isVisible();
            // A dialog that Escape did not close is ended with Retry, so the row's answer becomes
            // 4.
            if (!escapeClosed)
                dialog->ClickButton(4);  // Retry, so the row ends
        });
        const int answer = ShowMessageDlg("Nachricht", TMsgDlgType::mtWarning, row.Buttons);
        EXPECT_EQ(shownDefault, row.Default);
        EXPECT_EQ(escapeClosed, row.Escape != 0);
        EXPECT_EQ(answer, row.Escape != 0 ? row.Escape : 4);
    }
}

TEST(TBLCustomTaskDialog, CtrlCCopiesTitleContentAndButtons) {
    TInstalledQtPresenter presenter;
    QString copied;
    QString title;
    DriveNextDialog<TBLCustomTaskDialog>([&](TBLCustomTaskDialog* dialog) {
        title = dialog->windowTitle();
        SendKey(dialog, Qt::Key_C, Qt::ControlModifier);
        copied = QApplication::clipboard()->text();
        SendKey(dialog, Qt::Key_Escape);
    });
    // The line break and the markup are passed as they are, and the copied text must keep both
    // unchanged.
    AskYesNo("Zeile 1\r\n<b>Zeile</b>  2");
    EXPECT_FALSE(title.isEmpty());
    // The copied text has CRLF-separated sections, a blank after the content and each button
    // caption in brackets followed by a blank.
    EXPECT_EQ(copied, "[Window Title]\r\n" + title + "\r\n\r\n[Content]\r\nZeile 1\r\n<b>Zeile</b>  2 \r\n\r\n[Ja] [Nein] ");
}

TEST(TBLCustomTaskDialog, ShowsMarkupOfTheMessageAsText) {
    TInstalledQtPresenter presenter;
    // Tags and entities in the message must appear as literal text rather than formatting or a
    // live link.
    const QString message = "<b>fett</b>  &amp; <a href=\"x\">kein Link</a>";
    QString shown;
    QString rich;
    DriveNextDialog<TBLCustomTaskDialog>([&](TBLCustomTaskDialog* dialog) {
        auto* label = dialog->findChild<QLabel*>("MainInstruction");
        shown = ShownText(label);
        rich = label->text();
        dialog->ClickButton(1);
    });
    ShowError(message);
    // The shown instruction ends with one added blank, as the copied content does.
    EXPECT_EQ(shown, message + " ");
    EXPECT_FALSE(rich.contains("<b>"));
    EXPECT_FALSE(rich.contains("<a "));
}

TEST(TBLCustomTaskDialog, CommandLinksShowCaptionAndNote) {
    TInstalledQtPresenter presenter;
    struct Link { QString Text; QString Note; bool Enabled; };
    std::vector<Link> links;
    int minimumHeight = 0;
    int cancelRightGap = -1;
    int instructionLines = 0;
    DriveNextDialog<TBLCustomTaskDialog>([&](TBLCustomTaskDialog* dialog) {
        // Regression: the common Cancel button was left out of the bar's layout and sat at its left edge.
        QAbstractButton* cancel = dialog->ButtonById(2);
        // This is the distance from Cancel's right edge to the dialog's right edge; the test
        // allows 0 to 20 pixels.
        cancelRightGap = dialog->width() - cancel->mapTo(dialog, QPoint(cancel->width(), 0)).x();
        // Regression: the icon, still hidden while the width was measured, was left out, so a short
        // instruction wrapped.
        auto* label = dialog->findChild<QLabel*>("MainInstruction");
        // Label height divided by line spacing gives the number of shown lines; 1 means the
        // instruction did not wrap.
        instructionLines = label->height() / label->fontMetrics().lineSpacing();
        for (QCommandLinkButton* button : dialog->findChildren<QCommandLinkButton*>()) {
            links.push_back({button->text(), button->description(), button->isEnabled()});
            minimumHeight = button->minimumHeight();
        }
        // Clicking the second link makes ChooseCommand return its zero-based index, 1.
        dialog->findChildren<QCommandLinkButton*>().at(1)->click();
    });
    bool checked = false;
    // The first line of each command becomes the caption and the text after CRLF or LF becomes the
    // note. The enabled list disables the third link.
    const int chosen = ChooseCommand("Die Projektdatei ist beschädigt. Was möchten Sie tun?", {"Reparieren\r\nDie Datei wird neu geschrieben",
                                                                   "Sichern", "Löschen\nnicht rückgängig"},
                                     "Immer so", checked, {true, true, false});
    EXPECT_EQ(chosen, 1);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].Text, "Reparieren");
    EXPECT_EQ(links[0].Note, "Die Datei wird neu geschrieben");
    EXPECT_EQ(links[1].Text, "Sichern");
    EXPECT_EQ(links[1].Note, "");
    EXPECT_FALSE(links[2].Enabled);
    EXPECT_GE(minimumHeight, 41);
    EXPECT_GE(cancelRightGap, 0);
    EXPECT_LE(cancelRightGap, 20);
    EXPECT_EQ(instructionLines, 1);

    DriveNextDialog<TBLCustomTaskDialog>([&](TBLCustomTaskDialog* dialog) { SendKey(dialog, Qt::Key_Escape); });
    // Escape cancels the choice, and ChooseCommand returns -1.
    EXPECT_EQ(ChooseCommand("Wahl", {"A", "B"}, {}, checked), -1);
}

TEST(TBLCustomTaskDialog, TenThousandDetailLinesOpenBehindTheExpanderAndScroll) {
    TInstalledQtPresenter presenter;
    QStringList lines;
    // Joined with CRLF, the 10000 lines must give exactly 10000 blocks in the details view.
    for (int i = 1; i <= 10000; ++i)
        lines.append(QStringLiteral("Fehler %1: Datei nicht gefunden").arg(i));
    QString collapsed, expanded;
    bool hiddenFirst = false, shownAfter = false;
    int blocks = 0;
    bool scrolled = false;
    DriveNextDialog<TBLCustomTaskDialog>([&](TBLCustomTaskDialog* dialog) {
        auto* expander = dialog->findChild<QToolButton*>("Expander");
        auto* details = dialog->findChild<QPlainTextEdit*>("ExpandedInformation");
        collapsed = expander->text();
        hiddenFirst = !details->isVisible();
        expander->click();
        expanded = expander->text();
        shownAfter = details->isVisible();
        blocks = details->blockCount();
        QScrollBar* bar = details->verticalScrollBar();
        bar->setValue(bar->maximum());
        // A maximum above 0 shows that the text overflows the view, so reaching the maximum proves
        // it scrolls.
        scrolled = bar->maximum() > 0 && bar->value() == bar->maximum();
        dialog->ClickButton(1);
    });
    EXPECT_EQ(ShowMessageWithDetails("Import fehlgeschlagen", lines.join("\r\n")), 1);
    EXPECT_EQ(collapsed, "Mehr Details");
    EXPECT_EQ(expanded, "Weniger Details");
    EXPECT_TRUE(hiddenFirst);
    EXPECT_TRUE(shownAfter);
    EXPECT_EQ(blocks, 10000);
    EXPECT_TRUE(scrolled);
}

TEST(TBLQtPresenter, AsksForAWorkersMessageOnTheGuiThread) {
    TInstalledQtPresenter presenter;
    std::atomic<int> answer{0};
    bool onGuiThread = false;
    DriveNextDialog<TBLCustomTaskDialog>([&](TBLCustomTaskDialog* dialog) {
        // AskYesNo is called from a worker thread, yet the dialog and this callback must both live
        // on the GUI thread.
        onGuiThread = QThread::currentThread() == qApp->thread() && dialog->thread() == qApp->thread();
        dialog->ClickButton(7);
    });
    // The worker blocks until the dialog is answered. answer is atomic because the main thread
    // polls it, and 0 means no answer yet.
    std::thread worker([&] { answer = AskYesNo("Vom Arbeiter?"); });
    EXPECT_TRUE(WaitFor([&] { return answer.load() != 0; }));
    worker.join();
    EXPECT_EQ(answer.load(), 7);
    EXPECT_TRUE(onGuiThread);
}

TEST(TBLTaskDialog, NavigatesToANewPageAndReportsLinks) {
    TBLTaskDialog dialog;
    dialog.SetTitle("Assistent");
    dialog.SetMainInstruction("Seite 1");
    dialog.SetContent("Mehr unter <a href=\"hilfe\">Hilfe</a>");
    bool navigated = false;
    QString link;
    QString instructionAfter;
    dialog.SetOnNavigated([&] { navigated = true; });
    dialog.SetOnHyperlink([&](const QString& Link) { link = Link; });
    DriveNextDialog<TBLCustomTaskDialog>([&](TBLCustomTaskDialog* window) {
        // Emitting linkActivated on the Content label passes the href to the hyperlink callback as
        // a click would.
        emit window->findChild<QLabel*>("Content")->linkActivated("hilfe");
        // Changes made between BeginNavigate and Navigate are applied to the window already shown,
        // and OnNavigated fires.
        dialog.BeginNavigate();
        dialog.SetMainInstruction("Seite 2");
        dialog.SetCommonButtons(TTaskDialogCommonButton::tdcbOk | TTaskDialogCommonButton::tdcbCancel);
        dialog.Navigate();
        instructionAfter = ShownText(window->findChild<QLabel*>("MainInstruction"));
        dialog.ClickButton(1);
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.ResultButtonId(), 1);
    EXPECT_TRUE(navigated);
    EXPECT_EQ(link, "hilfe");
    EXPECT_EQ(instructionAfter, "Seite 2");
}

TEST(TBLTaskDialog, AButtonHandlerMayKeepTheWindowOpen) {
    TBLTaskDialog dialog;
    dialog.SetCommonButtons(0);
    int clicks = 0;
    TBLTaskDlgButton& again = dialog.AddButton("Nochmal");
    EXPECT_EQ(again.ButtonId, 200);
    // The first click sets KeepOpen to true because 1 < 2; the second sets it to false because 2 <
    // 2 fails, so the window closes.
    again.OnClick = [&](bool& KeepOpen) { KeepOpen = ++clicks < 2; };
    bool openAfterFirst = false;
    DriveNextDialog<TBLCustomTaskDialog>([&](TBLCustomTaskDialog* window) {
        window->ClickButton(200);
        openAfterFirst = window->isVisible();
        window->ClickButton(200);
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_TRUE(openAfterFirst);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(dialog.ResultButtonId(), 200);
}

TEST(TBLTaskDialog, TimerCountRestartsOnceAfterResetTimer) {
    TBLTaskDialog dialog;
    // Without tdfCallbackTimer no OnTimer ticks arrive.
    dialog.SetFlags(dialog.Flags() | TaskDialogFlags({TTaskDialogFlag::tdfCallbackTimer}));
    qint64 beforeReset = -1;
    qint64 afterReset = -1;
    bool resetAsked = false;
    // Milliseconds counts from the start or from the last ResetTimer, so the first tick after a
    // reset must show less than the tick that asked for it.
    dialog.SetOnTimer([&](qint64 Milliseconds) {
        if (!resetAsked && Milliseconds >= 50) {
            beforeReset = Milliseconds;
            dialog.ResetTimer();
            resetAsked = true;
        } else if (resetAsked && afterReset < 0) {
            afterReset = Milliseconds;
            dialog.ClickButton(1);
        }
    });
    QTimer::singleShot(10000, &dialog, [&] { dialog.ClickButton(1); });  // never hang when no tick comes
    EXPECT_TRUE(dialog.Execute());
    EXPECT_GE(beforeReset, 50);
    EXPECT_GE(afterReset, 0);
    EXPECT_LT(afterReset, beforeReset);
}
