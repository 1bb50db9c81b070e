/*
 * Shows the presenter's requests as Qt dialogs: messages as task dialogs, file dialogs, the
 * error-details window and the dialog-title lookup. Each entry point runs directly when called on
 * the thread of FGuiThread. Otherwise it posts the same work to that thread with
 * BlockingQueuedConnection and waits, so callers on any thread get a result. Lambdas capture
 * locals by reference, which holds because the caller blocks until they have run.
 */
#include "errors/BLQtPresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QWidget>
#include <cstdlib>

#include "errors/BLDialogs.h"
#include "errors/BLTaskDlg.h"
#include "errors/EtkDialogs.h"
#include "errors/FBLErrorDetails.h"
#include "errors/_LanguageDLL.h"
#include "logging/BLLogging.h"

namespace {

// pkCustom and any value outside the switch get the blank icon.
TTaskDialogIcon IconOf(TPresenterKind Kind) {
    switch (Kind) {
    case TPresenterKind::pkWarning: return TTaskDialogIcon::tdiWarning;
    case TPresenterKind::pkError: return TTaskDialogIcon::tdiError;
    case TPresenterKind::pkInformation: return TTaskDialogIcon::tdiInformation;
    case TPresenterKind::pkQuestion: return TTaskDialogIcon::tdiQuestion;
    case TPresenterKind::pkCustom: break;
    }
    return TTaskDialogIcon::tdiBlank;
}

// The presenter calls this before posting, because a BlockingQueuedConnection to the calling
// thread's own object would deadlock.
bool OnGuiThread(const QObject& Context) { return QThread::currentThread() == Context.thread(); }

}  // namespace

TBLQtPresenter::TBLQtPresenter() = default;

int TBLQtPresenter::ShowTaskDialog(TPresenterMessage& Message) {
    TBLTaskDialog dialog;
    dialog.SetTitle(Message.Title.isEmpty() ? GetDialogTitle() : Message.Title);
    dialog.SetMainIcon(IconOf(Message.Kind));
    // A trailing blank as the message functions always added; the text is shown, never interpreted.
    dialog.SetMainInstruction(TextToDialogMarkup(Message.Text + QLatin1Char(' ')));
    dialog.SetVerificationText(Message.VerificationText);
    TTaskDialogFlags flags = dialog.Flags();
    if (Message.VerificationChecked)
        flags |= TaskDialogFlags({TTaskDialogFlag::tdfVerificationFlagChecked});
    if (Message.PositionRelativeToWindow)
        flags |= TaskDialogFlags({TTaskDialogFlag::tdfPositionRelativeToWindow});
    if (Message.CommandLinks) {
        flags |= TaskDialogFlags({TTaskDialogFlag::tdfUseCommandLinks});
        // With command links the only common button is Cancel; otherwise there are none, so only
        // the request's own buttons appear.
        dialog.SetCommonButtons(TTaskDialogCommonButton::tdcbCancel);
    } else {
        dialog.SetCommonButtons(0);
    }
    dialog.SetFlags(flags);
    for (const TPresenterButton& button : ButtonsOfRequest(Message)) {
        TBLTaskDlgButton& added = dialog.AddButton(button.Caption);
        added.ButtonId = button.Id;
        added.Enabled = button.Enabled;
    }
    dialog.SetDefaultButton(Message.DefaultAnswer);
    if (!Message.Details.isEmpty()) {
        dialog.SetExpandedInformation(Message.Details.join(QLatin1Char('\n')));
        dialog.SetCollapsedControlText(Message.CollapsedControlText.isEmpty()
                                           ? Translate(QStringLiteral("!!Mehr Details"))
                                           : Message.CollapsedControlText);
        dialog.SetExpandedControlText(Message.ExpandedControlText.isEmpty()
                                          ? Translate(QStringLiteral("!!Weniger Details"))
                                          : Message.ExpandedControlText);
    }
    dialog.Execute(QApplication::activeWindow());
    // Message is taken by reference so the caller reads the checkbox state back from it.
    Message.VerificationChecked = dialog.ResultVerificationState();
    // A result button id of 0 is answered as Cancel.
    return dialog.ResultButtonId() != 0 ? dialog.ResultButtonId() : TPresenterAnswer::Cancel;
}

int TBLQtPresenter::Present(TPresenterMessage& Message) {
    if (OnGuiThread(FGuiThread))
        return ShowTaskDialog(Message);
    int answer = TPresenterAnswer::Cancel;
    // answer starts as Cancel, so Cancel is returned if the queued call never runs.
    QMetaObject::invokeMethod(&FGuiThread, [&] { answer = ShowTaskDialog(Message); }, Qt::BlockingQueuedConnection);
    return answer;
}

bool TBLQtPresenter::PresentFileDialog(TPresenterFileRequest& Request) {
    if (OnGuiThread(FGuiThread))
        return ExecuteBLFileDialog(Request, QApplication::activeWindow());
    bool confirmed = false;
    QMetaObject::invokeMethod(&FGuiThread, [&] { confirmed = ExecuteBLFileDialog(Request, QApplication::activeWindow()); },
                              Qt::BlockingQueuedConnection);
    return confirmed;
}

void TBLQtPresenter::ShowErrorDetailsWindow(const TPresenterErrorDetails& Request) {
    try {
        TFormBLErrorDetails form(QApplication::activeWindow());
        form.AddLines(Request.Lines);
        form.SetSavePresets(Request.InitialDir, Request.FileName);
        if (!Request.Caption.isEmpty())
            form.SetCaption(Request.Caption);
        form.ShowModal();
    } catch (...) {
        // Whatever failed, the user still sees the lines. Then the program ends for sure:
        // quit() did nothing outside the main event loop, and the caller went on.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Orvanta Arvelo"), Request.Lines.join(QLatin1Char('\n')),
                        QMessageBox::Ok);
        // Plain text, so the lines appear literally and are never read as rich-text markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
        FinalizeLogging();
        // std::exit does not unwind the stack, so logging is finalized explicitly before it.
        std::exit(EXIT_FAILURE);
    }
}

void TBLQtPresenter::PresentErrorDetails(const TPresenterErrorDetails& Request) {
    if (OnGuiThread(FGuiThread))
        ShowErrorDetailsWindow(Request);
    else
        QMetaObject::invokeMethod(&FGuiThread, [&] { ShowErrorDetailsWindow(Request); }, Qt::BlockingQueuedConnection);
}

QString TBLQtPresenter::DialogTitle() {
    QString title;
    // The search is kept in a lambda so the same code can run directly or be posted to the GUI
    // thread, where top-level widgets are read.
    const auto find = [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            const auto* form = qobject_cast<const TBLForm*>(widget);
            // The main window is the form that is no dialog of another window.
            if (form && form->isVisible() && !form->parentWidget() && !form->IsBLProgressDialog() &&
                !qobject_cast<const TBLCustomTaskDialog*>(form)) {
                title = DialogTitleFromCaption(form->Caption());
                return;
            }
        }
        // Without a visible main form, the application's display name is the title.
        title = QApplication::applicationDisplayName();
    };
    if (OnGuiThread(FGuiThread))
        find();
    else
        QMetaObject::invokeMethod(&FGuiThread, find, Qt::BlockingQueuedConnection);
    return title;
}
