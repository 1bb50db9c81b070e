// BLDialogs.h: the time-out dialog TBLTimeoutDLG, shown while a locked file is waited for, the handler
// that shows it for OpenFileWaitForLock, and the file dialog with a choice list. GUI thread only;
// nothing here raises.
#pragma once
#include <QPixmap>
#include <QString>
#include <chrono>

#include "errors/EtkTypes.h"
#include "forms/BLForms.h"
#include "util/Presenter.h"

class QLabel;
class QPushButton;
class TBLTitle;

class TBLTimeoutDLG : public TBLForm {
    Q_OBJECT
public:
    explicit TBLTimeoutDLG(QWidget* AOwner = nullptr);

    // Shows the window without blocking; after TimeoutInMillisWhenAutomatisation (0: never) the exit
    // test reports an exit request by itself.
    void Start(const QString& Titel, int TimeoutInMillisWhenAutomatisation);
    // Processes the window's pending events, then: the exit button was pressed or the time is up.
    bool ExitRequested();
    bool ContinueRequested() const { return FContinue; }
    void DoMessage();
    bool IsBLProgressDialog() const override { return true; }

    void SetIcon(const QPixmap& Picture);
    QString Message() const;
    void SetMessage(const QString& Value);
    QString TitleText() const;
    void SetTitleText(const QString& Value);
    QString ExitCaption() const;
    // Sizes the exit button to its text and centres it.
    void SetExitCaption(const QString& Value);
    QPushButton* ButtonContinue() const { return FButtonContinue; }
    QPushButton* ButtonExit() const { return FButtonExit; }

public slots:
    // Escape and a close from the title bar: continue, as the cancel button; ignored while
    // continuing is not possible, so the dialog never disappears while the wait goes on.
    void reject() override;

private:
    void ButtonContinueClick();

    TBLTitle* FTitle = nullptr;             // children
    QLabel* FImage = nullptr;
    QLabel* FLabelMeldung = nullptr;
    QWidget* FButtonPanel = nullptr;
    QPushButton* FButtonContinue = nullptr;
    QPushButton* FButtonExit = nullptr;
    bool FExit = false;
    bool FContinue = false;
    std::chrono::steady_clock::time_point FStartTickCount;
    int FTimeoutInMillisWhenAutomatisation = 0;
};

// The file name as the time-out dialog shows it: at most 50 characters, the first and last 25 joined
// by " ...... ".
QString ShortenedFileName(const QString& FileName);

// The time-out handling of OpenFileWaitForLock on the GUI thread: shows TBLTimeoutDLG with the texts
// for the file and mode; its exit button (or two minutes without an answer) ends the program with exit
// code 0. Off the GUI thread, without a QApplication or with BL_DIALOGS=auto it shows nothing, so the
// call raises as a non-interactive one.
TOpenFileTimeoutHandler TimeoutDialogHandler();

// Shows the open or save dialog of Request, with its choice list; true when the user confirmed.
bool ExecuteBLFileDialog(TPresenterFileRequest& Request, QWidget* Parent);
