// Presenter.h: the one seam every message and dialog of the system passes through. Library code
// (configuration, logging, the message functions) asks the presenter instead of opening a window, so
// it runs in command-line tools and tests. The GUI installs its dialog presenter at start; otherwise,
// or with BL_DIALOGS=auto, the headless presenter writes "[dialog] <text>" to standard error and
// answers the default button (Cancel for file dialogs). Any thread may call Present(); the presenter
// in use is swapped only at start-up. Requests carry translated texts; presenters never translate.
#pragma once
#include <QString>
#include <QStringList>
#include <mutex>
#include <vector>

// The message types of the dialogs, in their order: each names the dialog's icon.
enum class TPresenterKind : int { pkWarning = 0, pkError = 1, pkInformation = 2, pkQuestion = 3, pkCustom = 4 };

// Answers, numbered as the Windows message box results the callers compare against.
namespace TPresenterAnswer {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Abort = 3;
constexpr int Retry = 4;
constexpr int Ignore = 5;
constexpr int Yes = 6;
constexpr int No = 7;
constexpr int All = 12;
constexpr int NoToAll = 13;
constexpr int YesToAll = 14;
}  // namespace TPresenterAnswer

// One button of a request. For command links the caption is "link text\nnote".
struct TPresenterButton {
    int Id = TPresenterAnswer::Ok;  // what choosing it answers
    QString Caption;                // translated, may carry an "&" accelerator
    bool Enabled = true;
    bool operator==(const TPresenterButton&) const = default;
};

// A message or task dialog. The minimal form (kind, text, default answer) is what most callers need;
// without Buttons the dialog shows OK, or Yes and No for pkQuestion.
struct TPresenterMessage {
    TPresenterKind Kind = TPresenterKind::pkInformation;
    QString Text;                                  // the main instruction; plain text, may span lines
    QStringList Details;                           // shown behind the expander, one line each
    // The default button. 0: none; the first button has the focus and an unattended run answers it.
    int DefaultAnswer = TPresenterAnswer::Ok;
    QString Title;                                 // empty: the program's dialog title
    std::vector<TPresenterButton> Buttons;         // in the order shown
    bool CommandLinks = false;                     // Buttons are command links; a Cancel button is added
    QString VerificationText;                      // a check box below the buttons when not empty
    bool VerificationChecked = false;              // in: its first state; out: the user's
    QString ExpandedControlText;                   // the expander's caption while open
    QString CollapsedControlText;                  // ... and while closed
    bool PositionRelativeToWindow = false;         // centre on the active window, not the screen
};

// An open or save dialog with an optional choice list.
struct TPresenterFileRequest {
    bool IsOpenDialog = true;
    QString Title;
    QString Filter;              // description and pattern pairs, all separated by "|"
    int FilterIndex = 1;         // 1-based as the callers count; 0 is the first filter, too
    QString DefaultExt;          // without the dot
    QString InitialDir;
    QString FileName;            // in: the preset name; out: the chosen file
    QString OptionsTitle;        // caption of the choice list
    QStringList Options;         // the choice list; none when empty
    int DefaultOption = 0;
    int Selected = -1;           // out: index of the chosen option
};

// The error-details window: a list of lines the user can read and save as a log file.
struct TPresenterErrorDetails {
    QStringList Lines;
    QString InitialDir;  // where its save dialog starts
    QString FileName;    // ... and the name it proposes
    QString Caption;     // the window's caption
};

class TPresenter {
public:
    virtual ~TPresenter() = default;
    // Shows Message and answers the id of the chosen button; writes VerificationChecked back.
    virtual int Present(TPresenterMessage& Message) = 0;
    // True when the user confirmed; then FileName and Selected hold the choice.
    virtual bool PresentFileDialog(TPresenterFileRequest& Request) = 0;
    // Shows the lines until the user closes the window.
    virtual void PresentErrorDetails(const TPresenterErrorDetails& Request) = 0;
    // The title messages show when the caller gives none.
    virtual QString DialogTitle();
};

// Writes one "[dialog] " line per request (line breaks as "\n") and answers the default.
class THeadlessPresenter : public TPresenter {
public:
    int Present(TPresenterMessage& Message) override;
    bool PresentFileDialog(TPresenterFileRequest& Request) override;
    void PresentErrorDetails(const TPresenterErrorDetails& Request) override;

private:
    void WriteLine(const QString& Text);
    std::mutex FWriteLock;  // keeps lines of concurrent callers whole
};

// The presenter in use; never null. The headless one until InstallPresenter is called.
TPresenter& CurrentPresenter();
// Installs Presenter (not owned; it must outlive its use) and returns the previous one. Passing
// nullptr restores the headless presenter. With BL_DIALOGS=auto every install is ignored.
TPresenter* InstallPresenter(TPresenter* Presenter);
// BL_DIALOGS=auto: nothing modal may be shown.
bool DialogsAreAutomatic();
// Shorthand for a minimal message through CurrentPresenter().
int PresentMessage(TPresenterKind Kind, const QString& Text, const QStringList& Details = {},
                   int DefaultAnswer = TPresenterAnswer::Ok);
