/*
 * Message and file dialogs: each function fills a TPresenterMessage or TPresenterFileRequest and
 * hands it to CurrentPresenter(), which shows it and returns the answer. TaskMessageDlg is the
 * core of the message dialogs. It turns a TMsgDlgButtons set into presenter buttons with result
 * ids from MsgDlgBtnResult and translated captions, and copies the verification state back after
 * Present. MessageDlgWithCaptions, ShowMessageDlg and the Show, Ask and details helpers only
 * choose its arguments, while ChooseCommand builds command links instead. TextToDialogMarkup and
 * DialogTitleFromCaption prepare text and titles.
 */
#include "errors/EtkDialogs.h"

#include "errors/_LanguageDLL.h"
#include "platform/FileLock.h"
#include "util/Exception.h"

namespace {

// The number of TMsgDlgBtn kinds; TaskMessageDlg loops over ordinals 0 to 10, and the result table
// has this size.
constexpr int ButtonKindCount = 11;

// The conversion goes by ordinal, so TMsgDlgType and TPresenterKind must list their kinds in the
// same order.
TPresenterKind KindOf(TMsgDlgType DlgType) { return static_cast<TPresenterKind>(static_cast<int>(DlgType)); }

}  // namespace

QString MsgDlgBtnCaption(TMsgDlgBtn Kind) {
    // A kind outside the listed cases falls through to an empty caption.
    switch (Kind) {
    case TMsgDlgBtn::mbYes: return Translate(QStringLiteral("!!&Ja"));
    case TMsgDlgBtn::mbNo: return Translate(QStringLiteral("!!&Nein"));
    case TMsgDlgBtn::mbOK: return Translate(QStringLiteral("!!OK"));
    case TMsgDlgBtn::mbCancel: return Translate(QStringLiteral("!!Abbrechen"));
    case TMsgDlgBtn::mbAbort: return Translate(QStringLiteral("!!&Abbruch"));
    case TMsgDlgBtn::mbRetry: return Translate(QStringLiteral("!!&Wiederholen"));
    case TMsgDlgBtn::mbIgnore: return Translate(QStringLiteral("!!&Ignorieren"));
    case TMsgDlgBtn::mbAll: return Translate(QStringLiteral("!!&Alle"));
    case TMsgDlgBtn::mbNoToAll: return Translate(QStringLiteral("!!&Alle Nein"));
    case TMsgDlgBtn::mbYesToAll: return Translate(QStringLiteral("!!A&lle Ja"));
    case TMsgDlgBtn::mbHelp: return Translate(QStringLiteral("!!&Hilfe"));
    }
    return {};
}

int MsgDlgBtnResult(TMsgDlgBtn Kind) {
    // Indexed by the enum's ordinal, so the entries must follow the declaration order of
    // TMsgDlgBtn.
    static constexpr int results[ButtonKindCount] = {6, 7, 1, 2, 3, 4, 5, 12, 13, 14, 0};
    return results[static_cast<int>(Kind)];
}

QString GetDialogTitle() { return CurrentPresenter().DialogTitle(); }

QString DialogTitleFromCaption(const QString& Caption) {
    // Only the first " - " counts. "Notes - /tmp/a.txt" becomes "Notes" when that file exists;
    // otherwise the whole caption is kept.
    const qsizetype dash = Caption.indexOf(QLatin1String(" - "));
    if (dash >= 0 && Platform::FileExists(Caption.mid(dash + 3)))
        return Caption.left(dash);
    // Qt takes "&" in a window title literally, so it is not doubled as for an accelerator caption.
    return Caption;
}

// A CR LF pair becomes "<br>" unless it ends the text, so a trailing line break is dropped; a lone
// CR or LF is dropped. Spaces become non-breaking references, and non-ASCII characters and quotes,
// ampersands and angle brackets become decimal references. Example: "a é\r\n" gives
// "a&#160;&#233;". The buffer is reserved at twice the input length.
QString TextToDialogMarkup(const QString& Text) {
    QString markup;
    markup.reserve(Text.size() * 2);
    const qsizetype length = Text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = Text.at(i);
        if (c == QLatin1Char('\r') && i + 1 < length && Text.at(i + 1) == QLatin1Char('\n')) {
            ++i;
            if (i + 1 < length)
                markup += QLatin1String("<br>");
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            continue;
        } else if (c == QLatin1Char(' ')) {
            markup += QLatin1String("&#160;");
        } else if (c.unicode() >= 128 || c == QLatin1Char('"') || c == QLatin1Char('&') ||
                   c == QLatin1Char('<') || c == QLatin1Char('>')) {
            // A surrogate pair is one character: its halves as two references would show garbage.
            char32_t code = c.unicode();
            if (c.isHighSurrogate() && i + 1 < length && Text.at(i + 1).isLowSurrogate())
                code = QChar::surrogateToUcs4(c, Text.at(++i));
            markup += QLatin1String("&#") + QString::number(code) + QLatin1Char(';');
        } else {
            markup += c;
        }
    }
    return markup;
}

std::vector<TPresenterButton> ButtonsOfRequest(const TPresenterMessage& Message) {
    // Explicit buttons win; otherwise a question gets Yes and No, and every other kind gets OK.
    if (!Message.Buttons.empty())
        return Message.Buttons;
    if (Message.Kind == TPresenterKind::pkQuestion)
        return {{TPresenterAnswer::Yes, MsgDlgBtnCaption(TMsgDlgBtn::mbYes)},
                {TPresenterAnswer::No, MsgDlgBtnCaption(TMsgDlgBtn::mbNo)}};
    return {{TPresenterAnswer::Ok, MsgDlgBtnCaption(TMsgDlgBtn::mbOK)}};
}

int TaskMessageDlg(const QObject* Owner, const QString& Title, const QString& Msg, TMsgDlgType DlgType,
                   TMsgDlgButtons Buttons, TMsgDlgBtn DefaultButton, const QStringList& Captions,
                   const QString& VerificationText, bool& VerificationChecked,
                   const QString& ExpandedControlText, const QString& CollapsedControlText,
                   const QString& ExpandedInformation) {
    TPresenterMessage message;
    message.Kind = KindOf(DlgType);
    message.Text = Msg;
    message.Title = Title;
    message.VerificationText = VerificationText;
    message.VerificationChecked = VerificationChecked;
    message.PositionRelativeToWindow = Owner != nullptr;
    // Zero means no default answer is chosen.
    message.DefaultAnswer = 0;  // none unless DefaultButton is in the set
    // Counts only the buttons actually included, so Captions[0] names the first included kind in
    // ordinal order. Example: Buttons {mbYes, mbNo} with Captions {"Save"}: Yes gets the
    // translated "Save", and No keeps its standard caption.
    qsizetype caption = 0;
    for (int ordinal = 0; ordinal < ButtonKindCount; ++ordinal) {
        const auto kind = static_cast<TMsgDlgBtn>(ordinal);
        // Help never becomes a button, even when it is in the set.
        if (kind == TMsgDlgBtn::mbHelp || !Contains(Buttons, kind))
            continue;
        TPresenterButton button;
        button.Id = MsgDlgBtnResult(kind);
        const QString given = caption < Captions.size() ? Captions.at(caption) : QString();
        ++caption;
        // An empty entry in Captions falls back to the standard caption of that kind.
        button.Caption = given.isEmpty() ? MsgDlgBtnCaption(kind) : Translate(given);
        if (kind == DefaultButton)
            message.DefaultAnswer = button.Id;
        message.Buttons.push_back(button);
    }
    if (!ExpandedInformation.isEmpty())
        message.Details = QStringList{ExpandedInformation};
    message.ExpandedControlText = ExpandedControlText;
    message.CollapsedControlText = CollapsedControlText;
    const int result = CurrentPresenter().Present(message);
    // The presenter updates the message during Present, so the checkbox state is read back from
    // it.
    VerificationChecked = message.VerificationChecked;
    return result;
}

int MessageDlgWithCaptions(const QObject* Owner, const QString& Title, const QStringList& Captions,
                           const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                           TMsgDlgBtn DefaultButton) {
    bool checked = false;
    return TaskMessageDlg(Owner, Title, Msg, DlgType, Buttons, DefaultButton, Captions, {}, checked, {}, {}, {});
}

int ShowMessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
    bool checked = false;
    // Without an owner, the message is not positioned relative to a window; the default button is
    // OK, so it is default only when OK is in the set.
    return TaskMessageDlg(nullptr, GetDialogTitle(), Msg, DlgType, Buttons, TMsgDlgBtn::mbOK, {}, {}, checked, {},
                          {}, {});
}

int ShowInformation(const QString& Msg) {
    return ShowMessageDlg(Msg, TMsgDlgType::mtInformation, MsgDlgButtons({TMsgDlgBtn::mbOK}));
}

int ShowWarning(const QString& Msg) {
    return ShowMessageDlg(Msg, TMsgDlgType::mtWarning, MsgDlgButtons({TMsgDlgBtn::mbOK}));
}

int ShowError(const QString& Msg) {
    return ShowMessageDlg(Msg, TMsgDlgType::mtError, MsgDlgButtons({TMsgDlgBtn::mbOK}));
}

int AskYesNo(const QString& Msg) {
    return ShowMessageDlg(Msg, TMsgDlgType::mtConfirmation, MsgDlgButtons({TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}));
}

int ShowException(const std::exception& E) {
    // The message of the program's own Exception is preferred; for other exceptions, what() is
    // decoded as UTF-8.
    const auto* own = dynamic_cast<const Exception*>(&E);
    return ShowError(own ? own->Message() : QString::fromUtf8(E.what()));
}

int ShowMessageWithDetails(const QString& Msg, const QString& Details) {
    bool checked = false;
    return TaskMessageDlg(nullptr, GetDialogTitle(), Msg, TMsgDlgType::mtError, MsgDlgButtons({TMsgDlgBtn::mbOK}),
                          TMsgDlgBtn::mbOK, {}, {}, checked, Translate(QStringLiteral("!!Weniger Details")),
                          Translate(QStringLiteral("!!Mehr Details")), Details);
}

int ChooseCommand(const QString& MainInstruction, const QStringList& Captions, const QString& VerificationText,
                  bool& VerificationChecked, const QList<bool>& Enabled) {
    // Links get ids far from the button results, so Cancel (2) never reads as a link.
    constexpr int FirstLinkId = 100;
    TPresenterMessage message;
    message.Kind = TPresenterKind::pkQuestion;
    message.Title = GetDialogTitle();
    message.Text = MainInstruction;
    message.CommandLinks = true;
    message.DefaultAnswer = TPresenterAnswer::Cancel;
    message.VerificationText = VerificationText;
    message.VerificationChecked = VerificationChecked;
    for (qsizetype i = 0; i < Captions.size(); ++i) {
        QString caption = Captions.at(i);
        // Captions are normalized to LF, and one with no line break gets a trailing one, so every
        // link caption contains a break.
        caption.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        if (!caption.contains(QLatin1Char('\n')))
            caption += QLatin1Char('\n');
        // Enabled may be shorter than Captions; links beyond its end are enabled.
        TPresenterButton link{FirstLinkId + static_cast<int>(i), caption, i < Enabled.size() ? Enabled.at(i) : true};
        message.Buttons.push_back(link);
    }
    const int result = CurrentPresenter().Present(message);
    VerificationChecked = message.VerificationChecked;
    // Example with three captions: result 101 returns 1, while a result of 2 (Cancel) or of 103
    // returns -1.
    if (result == TPresenterAnswer::Cancel || result < FirstLinkId || result >= FirstLinkId + Captions.size())
        return -1;
    return result - FirstLinkId;
}

bool ExecuteFileDialog(const QObject* Owner, const QString& DefaultExt, const QString& Filter, int FilterIndex,
                       int DefaultOption, const QString& OptionsTitle, int& Selected, const QStringList& Options,
                       bool IsOpenDialog, QString& FileName, const QString& Title, const QString& InitialDir) {
    // Owner is not used; no argument here sets the dialog's position.
    Q_UNUSED(Owner);  // dialogs are centred on the active window by the presenter
    TPresenterFileRequest request;
    request.IsOpenDialog = IsOpenDialog;
    request.Title = Title;
    request.Filter = Filter;
    request.FilterIndex = FilterIndex;
    request.DefaultExt = DefaultExt;
    request.InitialDir = InitialDir;
    request.FileName = FileName;
    request.OptionsTitle = OptionsTitle;
    request.Options = Options;
    request.DefaultOption = DefaultOption;
    if (!CurrentPresenter().PresentFileDialog(request))
        return false;
    FileName = request.FileName;
    // Selected is written only when options were offered.
    if (!Options.isEmpty())
        Selected = request.Selected;
    return true;
}

bool OpenFileDialog(const QObject* Owner, const QString& DefaultExt, const QString& Filter, QString& FileName,
                    const QString& Title, const QString& InitialDir) {
    // No options are passed, so selected is never read back; the filter index and the default
    // option are 0.
    int selected = -1;
    return ExecuteFileDialog(Owner, DefaultExt, Filter, 0, 0, {}, selected, {}, true, FileName, Title, InitialDir);
}
