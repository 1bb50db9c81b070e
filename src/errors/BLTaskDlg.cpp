/*
 * Describes one task dialog (texts, icons, flags, custom buttons and radio buttons, progress
 * settings) and shows it modally. Execute turns the stored state into a TTaskDialogConfig, creates
 * a TBLCustomTaskDialog, and keeps it in FHandle only for the modal run, then reads the results
 * back and deletes it. While FHandle is set, setters also push each change into the window, unless
 * BeginNavigate set FIsNavigate; then changes only accumulate until Navigate sends them as a whole
 * new page. The window calls back through Notification, which applies per-button state when the
 * window is created and forwards every other notification to the stored handlers.
 */
#include "errors/BLTaskDlg.h"

#include <QWidget>

namespace {

// Buttons and radio buttons are numbered from here independently, so the first custom button and
// the first radio button both get 200.
constexpr int FirstCustomButtonId = 200;
// A result id equal to this makes Execute return false even though the window was shown.
constexpr int CancelResult = 2;

}  // namespace

TBLTaskDialog::TBLTaskDialog(QObject* AOwner) : QObject(AOwner) {}

// Whole button structs are copied, so their OnClick functions come along; the dialog-level
// handlers, FHandle, the results and the pending navigate and timer-reset requests are left as
// they are.
void TBLTaskDialog::Assign(const TBLTaskDialog& Source) {
    FProgressBar = Source.FProgressBar;
    FFlags = Source.FFlags;
    FFooterIcon = Source.FFooterIcon;
    FMainIcon = Source.FMainIcon;
    FCustomFooterIcon = Source.FCustomFooterIcon;
    FCustomMainIcon = Source.FCustomMainIcon;
    FRadioButtons = Source.FRadioButtons;
    FButtons = Source.FButtons;
    FCollapsedControlText = Source.FCollapsedControlText;
    FVerificationText = Source.FVerificationText;
    FFooterText = Source.FFooterText;
    FExpandedInformation = Source.FExpandedInformation;
    FTitle = Source.FTitle;
    FExpandedControlText = Source.FExpandedControlText;
    FMainInstruction = Source.FMainInstruction;
    FContent = Source.FContent;
    FCommonButtons = Source.FCommonButtons;
    FDefaultButton = Source.FDefaultButton;
    FDefaultRadioButton = Source.FDefaultRadioButton;
    FWidth = Source.FWidth;
}

TBLTaskDlgButton& TBLTaskDialog::AddButton(const QString& Caption) {
    TBLTaskDlgButton button;
    // The id is taken from the count at the time of adding: with two buttons already present, the
    // new one gets 202.
    button.ButtonId = FirstCustomButtonId + static_cast<int>(FButtons.size());
    button.Caption = Caption;
    FButtons.push_back(button);
    // The returned reference points into the vector, and a later AddButton may reallocate it, so
    // finish configuring the button before adding another.
    return FButtons.back();
}

TBLTaskDlgRadioButton& TBLTaskDialog::AddRadioButton(const QString& Caption) {
    TBLTaskDlgRadioButton button;
    button.ButtonId = FirstCustomButtonId + static_cast<int>(FRadioButtons.size());
    button.Caption = Caption;
    FRadioButtons.push_back(button);
    return FRadioButtons.back();
}

TBLTaskDlgButton* TBLTaskDialog::GetButton(int Index) {
    // Index is a position in the list, not a ButtonId; a negative or too large index gives null.
    return Index >= 0 && Index < static_cast<int>(FButtons.size()) ? &FButtons[static_cast<size_t>(Index)] : nullptr;
}

// The stored value is what InitTaskDialog uses for the next window or page; an open window is
// updated at once only outside BeginNavigate/Navigate. The other element and icon setters below
// follow the same rule.
void TBLTaskDialog::SetMainInstruction(const QString& Value) {
    FMainInstruction = Value;
    if (FHandle && !FIsNavigate)
        FHandle->SetElementText(TTaskDialogElement::tdeMainInstruction, Value);
}

void TBLTaskDialog::SetContent(const QString& Value) {
    FContent = Value;
    if (FHandle && !FIsNavigate)
        FHandle->SetElementText(TTaskDialogElement::tdeContent, Value);
}

void TBLTaskDialog::SetFooterText(const QString& Value) {
    FFooterText = Value;
    if (FHandle && !FIsNavigate)
        FHandle->SetElementText(TTaskDialogElement::tdeFooter, Value);
}

void TBLTaskDialog::SetExpandedInformation(const QString& Value) {
    FExpandedInformation = Value;
    if (FHandle && !FIsNavigate)
        FHandle->SetElementText(TTaskDialogElement::tdeExpandedInformation, Value);
}

void TBLTaskDialog::SetMainIcon(TTaskDialogIcon Value) {
    FMainIcon = Value;
    if (FHandle && !FIsNavigate)
        FHandle->UpdateIcon(false, Value);
}

void TBLTaskDialog::SetFooterIcon(TTaskDialogIcon Value) {
    FFooterIcon = Value;
    if (FHandle && !FIsNavigate)
        FHandle->UpdateIcon(true, Value);
}

void TBLTaskDialog::SetFlags(TTaskDialogFlags Value) {
    FFlags = Value;
    if (FHandle && !FIsNavigate)
        FHandle->SetFlags(Value);
}

// Does nothing without a window. In marquee mode only the speed is sent and Min, Max, Position and
// State are not applied; otherwise the range is set before the position and the state.
void TBLTaskDialog::ApplyProgressBar() {
    if (!FHandle)
        return;
    if (FProgressBar.Marquee) {
        FHandle->SetProgressBarMarquee(true, FProgressBar.MarqueeSpeed);
        return;
    }
    FHandle->SetProgressBarRange(FProgressBar.Min, FProgressBar.Max);
    FHandle->SetProgressBarPos(FProgressBar.Position);
    FHandle->SetProgressBarState(FProgressBar.State);
}

void TBLTaskDialog::VerificationClick(bool Checked) {
    // Stored even without a window, so ResultVerificationState reflects it either way.
    FResultVerificationState = Checked;
    if (FHandle)
        FHandle->ClickVerification(Checked, false);
}

void TBLTaskDialog::ClickButton(int ButtonId) {
    if (FHandle)
        FHandle->ClickButton(ButtonId);
}

void TBLTaskDialog::SetButtonEnabled(int ButtonId, bool Enabled) {
    // Every stored button with this id is updated. Notification applies the stored Enabled on
    // tdnCreated, so disabling a button before Execute still takes effect in the window.
    for (TBLTaskDlgButton& button : FButtons)
        if (button.ButtonId == ButtonId)
            button.Enabled = Enabled;
    if (FHandle && !FIsNavigate)
        FHandle->EnableButton(ButtonId, Enabled);
}

void TBLTaskDialog::SetRadioButtonEnabled(int ButtonId, bool Enabled) {
    for (TBLTaskDlgRadioButton& button : FRadioButtons)
        if (button.ButtonId == ButtonId)
            button.Enabled = Enabled;
    if (FHandle && !FIsNavigate)
        FHandle->EnableRadioButton(ButtonId, Enabled);
}

// A non-null custom icon adds its tdfUseHicon flag to the config only; FFlags itself stays
// unchanged.
TTaskDialogConfig TBLTaskDialog::InitTaskDialog(QWidget* Parent) const {
    TTaskDialogConfig config;
    config.Parent = Parent;
    config.Flags = FFlags;
    if (!FCustomMainIcon.isNull())
        config.Flags |= TaskDialogFlags({TTaskDialogFlag::tdfUseHiconMain});
    if (!FCustomFooterIcon.isNull())
        config.Flags |= TaskDialogFlags({TTaskDialogFlag::tdfUseHiconFooter});
    config.CommonButtons = FCommonButtons;
    config.WindowTitle = FTitle;
    config.MainIcon = FMainIcon;
    config.CustomMainIcon = FCustomMainIcon;
    config.MainInstruction = FMainInstruction;
    config.Content = FContent;
    // Only ids and captions enter the config; Enabled and IsElevationButton are applied after the
    // window exists, in Notification's tdnCreated case.
    for (const TBLTaskDlgButton& button : FButtons)
        config.Buttons.push_back({button.ButtonId, button.Caption});
    config.DefaultButton = FDefaultButton;
    for (const TBLTaskDlgRadioButton& button : FRadioButtons)
        config.RadioButtons.push_back({button.ButtonId, button.Caption});
    config.DefaultRadioButton = FDefaultRadioButton;
    config.VerificationText = FVerificationText;
    config.ExpandedInformation = FExpandedInformation;
    config.ExpandedControlText = FExpandedControlText;
    config.CollapsedControlText = FCollapsedControlText;
    config.FooterIcon = FFooterIcon;
    config.CustomFooterIcon = FCustomFooterIcon;
    config.Footer = FFooterText;
    config.Width = FWidth;
    return config;
}

void TBLTaskDialog::Navigate() {
    // Cleared before the window check, so after Navigate the setters push changes again even when
    // no window was open.
    FIsNavigate = false;
    if (!FHandle)
        return;
    TTaskDialogConfig config = InitTaskDialog(FHandle->parentWidget());
    config.Callback = [this](TTaskDialogNotification Kind, qint64 Value, const QString& Text) {
        return Notification(Kind, Value, Text);
    };
    FHandle->NavigatePage(std::move(config));
}

// The return value goes back to the window: true from a button click keeps it open, and from a
// timer tick it passes on a pending ResetTimer request. Every other case returns false.
bool TBLTaskDialog::Notification(TTaskDialogNotification Kind, qint64 Value, const QString& Text) {
    using enum TTaskDialogNotification;
    switch (Kind) {
    case tdnCreated:
        for (const TBLTaskDlgButton& button : FButtons) {
            FHandle->EnableButton(button.ButtonId, button.Enabled);
            FHandle->SetButtonElevationRequiredState(button.ButtonId, button.IsElevationButton);
        }
        for (const TBLTaskDlgRadioButton& button : FRadioButtons)
            FHandle->EnableRadioButton(button.ButtonId, button.Enabled);
        // The progress settings are sent only when a progress bar flag is set, because otherwise
        // the window shows no bar.
        if (Contains(FFlags, TTaskDialogFlag::tdfShowProgressBar) || Contains(FFlags, TTaskDialogFlag::tdfShowMarqueeProgressBar))
            ApplyProgressBar();
        if (FOnCreated)
            FOnCreated();
        return false;
    case tdnNavigated:
        if (FOnNavigated)
            FOnNavigated();
        return false;
    case tdnButtonClicked: {
        // Every custom button with the clicked id runs its OnClick, and any of them can set
        // keepOpen. FOnCommonButtonClick receives every id, custom ones included, but only while
        // nothing asked to stay open. Example: button 201 sets KeepOpen, so the window stays open
        // and FOnCommonButtonClick is skipped.
        bool keepOpen = false;
        for (TBLTaskDlgButton& button : FButtons)
            if (button.ButtonId == Value && button.OnClick)
                button.OnClick(keepOpen);
        if (!keepOpen && FOnCommonButtonClick)
            FOnCommonButtonClick(static_cast<int>(Value));
        return keepOpen;
    }
    case tdnHyperlinkClicked:
        if (FOnHyperlink)
            FOnHyperlink(Text);
        return false;
    case tdnTimer:
        if (FOnTimer)
            FOnTimer(Value);
        // Hands over the request made by ResetTimer and clears it, so one ResetTimer call affects
        // only the next tick.
        return std::exchange(FResetTimer, false);
    case tdnDestroyed:
        if (FOnDestroyed)
            FOnDestroyed();
        return false;
    case tdnRadioButtonClicked:
        for (TBLTaskDlgRadioButton& button : FRadioButtons)
            if (button.ButtonId == Value && button.OnClick)
                button.OnClick();
        return false;
    case tdnDialogConstructed:
        if (FOnDialogConstructed)
            FOnDialogConstructed();
        return false;
    case tdnVerificationClicked:
        FResultVerificationState = Value != 0;
        if (FOnVerificationClicked)
            FOnVerificationClicked(Value != 0);
        return false;
    case tdnHelp:
        if (FOnHelp)
            FOnHelp();
        return false;
    case tdnExpandoButtonClicked:
        if (FOnExpandoButtonClicked)
            FOnExpandoButtonClicked(Value != 0);
        return false;
    }
    return false;
}

bool TBLTaskDialog::Execute(QWidget* Parent) {
    // With no Parent given, the owner is used if it is a widget; otherwise the window gets no
    // parent.
    if (!Parent)
        Parent = qobject_cast<QWidget*>(parent());
    TTaskDialogConfig config = InitTaskDialog(Parent);
    config.Callback = [this](TTaskDialogNotification Kind, qint64 Value, const QString& Text) {
        return Notification(Kind, Value, Text);
    };
    auto* window = new TBLCustomTaskDialog(Parent, std::move(config));
    // The window must outlive its closing so its results can still be read below; the explicit
    // delete then frees it.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // Set for the modal run only, so setters, ClickButton and Notification reach the window during
    // it.
    FHandle = window;
    const bool shown = window->Execute();
    // When the window was not shown, the results of an earlier run stay in place.
    if (shown) {
        FResultButtonId = window->ResultButtonId();
        FResultRadioButtonId = window->ResultRadioButton();
        FResultVerificationState = window->VerificationChecked();
    }
    FHandle = nullptr;
    delete window;
    // Example: shown and closed with button 200 gives true; closed with 2 gives false.
    return shown && FResultButtonId != CancelResult;
}
