// BLTaskDlg.h: TBLTaskDialog, the task dialog component: it holds the texts, icons, flags, buttons,
// radio buttons and progress bar settings of one dialog, shows them in a TBLCustomTaskDialog and
// passes the window's notifications to its events. While the window is shown, the component's
// request operations reach it. GUI thread only; nothing here raises.
#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "errors/BLTaskDialogTemplate.h"

struct TBLTaskDlgBaseButton {
    int ButtonId = 0;
    QString Caption;
    bool Enabled = true;
};

struct TBLTaskDlgButton : TBLTaskDlgBaseButton {
    bool IsElevationButton = false;
    // Setting KeepOpen leaves the window open after the click.
    std::function<void(bool& KeepOpen)> OnClick;
};

struct TBLTaskDlgRadioButton : TBLTaskDlgBaseButton {
    std::function<void()> OnClick;
};

struct TBLTaskProgressBar {
    int Min = 0;
    int Position = 0;
    int Max = 100;
    TTaskDialogProgressState State = TTaskDialogProgressState::tdpsNormal;
    bool Marquee = false;
    int MarqueeSpeed = 0;
};

class TBLTaskDialog : public QObject {
    Q_OBJECT
public:
    explicit TBLTaskDialog(QObject* AOwner = nullptr);

    // Shows the dialog modally over Parent (null: the owner's window, if the owner is one).
    // False when the window failed or the dialog ended with Cancel.
    bool Execute(QWidget* Parent = nullptr);
    // Copies everything but the events.
    void Assign(const TBLTaskDialog& Source);
    bool HandleAllocated() const { return !FHandle.isNull(); }

    // The next changes prepare a new page; Navigate shows it in the open window.
    void BeginNavigate() { FIsNavigate = true; }
    void Navigate();
    void ResetTimer() { FResetTimer = true; }
    void VerificationClick(bool Checked);
    void ClickButton(int ButtonId);
    void SetButtonEnabled(int ButtonId, bool Enabled);
    void SetRadioButtonEnabled(int ButtonId, bool Enabled);

    // A new custom button: id 200 + its index, enabled.
    TBLTaskDlgButton& AddButton(const QString& Caption);
    TBLTaskDlgRadioButton& AddRadioButton(const QString& Caption);
    std::vector<TBLTaskDlgButton>& Buttons() { return FButtons; }
    std::vector<TBLTaskDlgRadioButton>& RadioButtons() { return FRadioButtons; }
    TBLTaskDlgButton* GetButton(int Index);

    void SetTitle(const QString& Value) { FTitle = Value; }
    void SetMainInstruction(const QString& Value);
    void SetContent(const QString& Value);
    void SetFooterText(const QString& Value);
    void SetExpandedInformation(const QString& Value);
    void SetExpandedControlText(const QString& Value) { FExpandedControlText = Value; }
    void SetCollapsedControlText(const QString& Value) { FCollapsedControlText = Value; }
    void SetVerificationText(const QString& Value) { FVerificationText = Value; }
    void SetMainIcon(TTaskDialogIcon Value);
    void SetFooterIcon(TTaskDialogIcon Value);
    void SetCustomMainIcon(const QIcon& Value) { FCustomMainIcon = Value; }
    void SetCustomFooterIcon(const QIcon& Value) { FCustomFooterIcon = Value; }
    TTaskDialogFlags Flags() const { return FFlags; }
    void SetFlags(TTaskDialogFlags Value);
    std::uint32_t CommonButtons() const { return FCommonButtons; }
    void SetCommonButtons(std::uint32_t Value) { FCommonButtons = Value; }
    void SetDefaultButton(int Value) { FDefaultButton = Value; }
    void SetDefaultRadioButton(int Value) { FDefaultRadioButton = Value; }
    TBLTaskProgressBar& ProgressBar() { return FProgressBar; }
    void ApplyProgressBar();
    void SetWidth(int Value) { FWidth = Value; }

    int ResultButtonId() const { return FResultButtonId; }
    int ResultRadioButtonId() const { return FResultRadioButtonId; }
    bool ResultVerificationState() const { return FResultVerificationState; }

    // Notifications of the window; one handler each, replaceable.
    void SetOnDialogConstructed(std::function<void()> Value) { FOnDialogConstructed = std::move(Value); }
    void SetOnHelp(std::function<void()> Value) { FOnHelp = std::move(Value); }
    void SetOnDestroyed(std::function<void()> Value) { FOnDestroyed = std::move(Value); }
    void SetOnNavigated(std::function<void()> Value) { FOnNavigated = std::move(Value); }
    void SetOnCreated(std::function<void()> Value) { FOnCreated = std::move(Value); }
    void SetOnHyperlink(std::function<void(const QString& Link)> Value) { FOnHyperlink = std::move(Value); }
    void SetOnTimer(std::function<void(qint64 Milliseconds)> Value) { FOnTimer = std::move(Value); }
    void SetOnVerificationClicked(std::function<void(bool Checked)> Value) { FOnVerificationClicked = std::move(Value); }
    void SetOnExpandoButtonClicked(std::function<void(bool Expanded)> Value) { FOnExpandoButtonClicked = std::move(Value); }
    void SetOnCommonButtonClick(std::function<void(int ButtonId)> Value) { FOnCommonButtonClick = std::move(Value); }

private:
    TTaskDialogConfig InitTaskDialog(QWidget* Parent) const;
    bool Notification(TTaskDialogNotification Notification, qint64 Value, const QString& Text);

    QPointer<TBLCustomTaskDialog> FHandle;  // the window while shown
    bool FResetTimer = false;
    bool FIsNavigate = false;
    TBLTaskProgressBar FProgressBar;
    TTaskDialogFlags FFlags = TaskDialogFlags({TTaskDialogFlag::tdfEnableHyperlinks, TTaskDialogFlag::tdfExpandFooterArea,
                                               TTaskDialogFlag::tdfNoDefaultRadioButton});
    TTaskDialogIcon FFooterIcon = TTaskDialogIcon::tdiBlank;
    TTaskDialogIcon FMainIcon = TTaskDialogIcon::tdiBlank;
    QIcon FCustomFooterIcon;
    QIcon FCustomMainIcon;
    std::vector<TBLTaskDlgRadioButton> FRadioButtons;
    std::vector<TBLTaskDlgButton> FButtons;
    int FResultRadioButtonId = 0;
    int FResultButtonId = 0;
    bool FResultVerificationState = false;
    QString FCollapsedControlText;
    QString FVerificationText;
    QString FFooterText;
    QString FExpandedInformation;
    QString FTitle;
    QString FExpandedControlText;
    QString FMainInstruction;
    QString FContent;
    std::uint32_t FCommonButtons = TTaskDialogCommonButton::tdcbOk;
    int FDefaultButton = 0;
    int FDefaultRadioButton = 0;
    int FWidth = 0;
    std::function<void()> FOnDialogConstructed;
    std::function<void()> FOnHelp;
    std::function<void()> FOnDestroyed;
    std::function<void()> FOnNavigated;
    std::function<void()> FOnCreated;
    std::function<void(const QString& Link)> FOnHyperlink;
    std::function<void(qint64 Milliseconds)> FOnTimer;
    std::function<void(bool Checked)> FOnVerificationClicked;
    std::function<void(bool Expanded)> FOnExpandoButtonClicked;
    std::function<void(int ButtonId)> FOnCommonButtonClick;
};
