// BLTaskDialogTemplate.h: TBLCustomTaskDialog, the window of the task dialog. It is built from a
// task dialog configuration (the record the Windows task dialog takes), reports notifications to the
// configuration's callback and accepts the task dialog's requests while shown. Texts arrive
// translated; the main instruction, content and footer are simple HTML. GUI thread only.
#pragma once
#include <QIcon>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "forms/BLForms.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

enum class TTaskDialogIcon : int {
    tdiBlank = 0, tdiWarning = 1, tdiQuestion = 2, tdiError = 3, tdiInformation = 4, tdiBlankAgain = 5, tdiShield = 6
};

enum class TTaskDialogFlag : int {
    tdfEnableHyperlinks = 0, tdfUseHiconMain = 1, tdfUseHiconFooter = 2, tdfAllowDialogCancellation = 3,
    tdfUseCommandLinks = 4, tdfUseCommandLinksNoIcon = 5, tdfExpandFooterArea = 6, tdfExpandedByDefault = 7,
    tdfVerificationFlagChecked = 8, tdfShowProgressBar = 9, tdfShowMarqueeProgressBar = 10, tdfCallbackTimer = 11,
    tdfPositionRelativeToWindow = 12, tdfRtlLayout = 13, tdfNoDefaultRadioButton = 14, tdfCanBeMinimized = 15
};
using TTaskDialogFlags = std::uint32_t;  // bit n: the flag with ordinal n
constexpr TTaskDialogFlags TaskDialogFlags(std::initializer_list<TTaskDialogFlag> Flags) {
    TTaskDialogFlags set = 0;
    for (TTaskDialogFlag flag : Flags)
        set |= 1u << static_cast<int>(flag);
    return set;
}
constexpr bool Contains(TTaskDialogFlags Set, TTaskDialogFlag Flag) { return (Set & (1u << static_cast<int>(Flag))) != 0; }

// Common buttons, as bit values.
namespace TTaskDialogCommonButton {
constexpr std::uint32_t tdcbOk = 1;
constexpr std::uint32_t tdcbYes = 2;
constexpr std::uint32_t tdcbNo = 4;
constexpr std::uint32_t tdcbCancel = 8;
constexpr std::uint32_t tdcbRetry = 16;
constexpr std::uint32_t tdcbClose = 32;
}  // namespace TTaskDialogCommonButton

// Notification codes, as the Windows task dialog numbers them.
enum class TTaskDialogNotification : int {
    tdnCreated = 0, tdnNavigated = 1, tdnButtonClicked = 2, tdnHyperlinkClicked = 3, tdnTimer = 4, tdnDestroyed = 5,
    tdnRadioButtonClicked = 6, tdnDialogConstructed = 7, tdnVerificationClicked = 8, tdnHelp = 9,
    tdnExpandoButtonClicked = 10
};

// Elements whose text a request may set.
enum class TTaskDialogElement : int { tdeContent = 0, tdeExpandedInformation = 1, tdeFooter = 2, tdeMainInstruction = 3 };

enum class TTaskDialogProgressState : int { tdpsNormal = 0, tdpsError = 1, tdsPaused = 2 };

// Answers true to keep the window open (button clicked) or to restart the count (timer).
using TTaskDialogCallback = std::function<bool(TTaskDialogNotification Notification, qint64 Value, const QString& Text)>;

struct TTaskDialogButtonConfig {
    int Id = 0;
    QString Text;  // command links: "link text\nnote"
};

struct TTaskDialogConfig {
    QWidget* Parent = nullptr;
    TTaskDialogFlags Flags = 0;
    std::uint32_t CommonButtons = 0;
    QString WindowTitle;
    TTaskDialogIcon MainIcon = TTaskDialogIcon::tdiBlank;
    QIcon CustomMainIcon;  // with tdfUseHiconMain
    QString MainInstruction;
    QString Content;
    std::vector<TTaskDialogButtonConfig> Buttons;
    int DefaultButton = 0;  // an id; 0: none
    std::vector<TTaskDialogButtonConfig> RadioButtons;
    int DefaultRadioButton = 0;
    QString VerificationText;
    QString ExpandedInformation;
    QString ExpandedControlText;
    QString CollapsedControlText;
    TTaskDialogIcon FooterIcon = TTaskDialogIcon::tdiBlank;
    QIcon CustomFooterIcon;  // with tdfUseHiconFooter
    QString Footer;
    TTaskDialogCallback Callback;
    int Width = 0;  // the window's width in design pixels; 0: fitted to the texts
};

class TBLCustomTaskDialog : public TBLForm {
    Q_OBJECT
public:
    TBLCustomTaskDialog(QWidget* AOwner, TTaskDialogConfig Config);
    ~TBLCustomTaskDialog() override;

    // Shows the window modally; false when it could not be shown.
    bool Execute();
    int ResultButtonId() const { return FResultButtonId; }
    // Index of the checked radio button, 0 when none.
    int ResultRadioButton() const;
    bool VerificationChecked() const;
    // What Ctrl+C copies.
    QString ClipboardText() const;
    // The button Escape clicks, or null.
    QAbstractButton* EscapeButton() const;
    QAbstractButton* ButtonById(int Id) const;

    // Requests of the task dialog.
    void NavigatePage(TTaskDialogConfig Config);
    void ClickButton(int Id);
    void ClickRadioButton(int Id);
    void ClickVerification(bool Checked, bool Focus);
    void EnableButton(int Id, bool Enabled);
    void EnableRadioButton(int Id, bool Enabled);
    void SetProgressBarRange(int Min, int Max);
    void SetProgressBarPos(int Position);
    void SetProgressBarState(TTaskDialogProgressState State);
    void SetProgressBarMarquee(bool Marquee, int Speed);
    void SetElementText(TTaskDialogElement Element, const QString& Text);
    void SetButtonElevationRequiredState(int Id, bool Required);
    void UpdateIcon(bool Footer, TTaskDialogIcon Icon);
    void SetFlags(TTaskDialogFlags Flags);

    static QIcon StandardIcon(TTaskDialogIcon Icon);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

public slots:
    void reject() override;

private:
    // What Escape does: clicks the Escape button, or answers Cancel where cancelling is allowed.
    void PressEscape();
    void Build();
    void BuildButtonBar(QVBoxLayout* Layout);
    void BuildFooter(QVBoxLayout* Layout);
    QLabel* HtmlLabel(const QString& Html, QWidget* Parent);
    QWidget* CommandLink(const TTaskDialogButtonConfig& Button, QWidget* Parent);
    QAbstractButton* PushButton(int Id, const QString& Caption, QWidget* Parent);
    void ButtonClicked(int Id);
    void SetExpanded(bool Expanded);
    void FitWidth();
    void FitHeight();
    void PlaceWindow();
    bool Notify(TTaskDialogNotification Notification, qint64 Value = 0, const QString& Text = {});
    int Scaled(int Value) const { return MulDivPixelsPerInch(Value, this); }

    TTaskDialogConfig FConfig;
    int FResultButtonId = 0;
    int FWidth = 0;  // the window's fitted width
    bool FExpanded = false;
    bool FClosing = false;
    QWidget* FPage = nullptr;  // child: everything built from FConfig, replaced by NavigatePage
    QLabel* FMainIcon = nullptr;
    QLabel* FMainInstruction = nullptr;
    QLabel* FContent = nullptr;
    QLabel* FFooter = nullptr;
    QLabel* FFooterIcon = nullptr;
    QPlainTextEdit* FExpandedInformation = nullptr;
    QToolButton* FExpander = nullptr;
    QCheckBox* FVerification = nullptr;
    QProgressBar* FProgressBar = nullptr;
    std::vector<QRadioButton*> FRadioButtons;               // parallel to FConfig.RadioButtons
    std::vector<std::pair<int, QAbstractButton*>> FButtons;  // custom first, then common, by id
    std::vector<QAbstractButton*> FBarButtons;                 // push buttons in the bar, in order
    QTimer* FTimer = nullptr;                                  // child, with tdfCallbackTimer
    std::chrono::steady_clock::time_point FTimerStart;
};
