// EtkDialogs.h: the message functions every part shows its messages with. They build a request for
// the presenter (util/Presenter.h): the GUI shows it as a task dialog, tools and tests without a GUI
// write one line and take the default answer, so library code may call them anywhere. Texts given
// here are marked German texts or already translated; the button captions are translated here. Any
// thread (the GUI presenter shows a worker's request on the GUI thread); nothing here raises.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <vector>

#include "util/Presenter.h"

class QObject;

enum class TMsgDlgType : int { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

// Button kinds; bit n of TMsgDlgButtons stands for the kind with ordinal n.
enum class TMsgDlgBtn : int {
    mbYes = 0, mbNo = 1, mbOK = 2, mbCancel = 3, mbAbort = 4, mbRetry = 5, mbIgnore = 6,
    mbAll = 7, mbNoToAll = 8, mbYesToAll = 9, mbHelp = 10
};
using TMsgDlgButtons = std::uint16_t;
constexpr TMsgDlgButtons MsgDlgButtons(std::initializer_list<TMsgDlgBtn> Kinds) {
    TMsgDlgButtons set = 0;
    for (TMsgDlgBtn kind : Kinds)
        set = static_cast<TMsgDlgButtons>(set | (1u << static_cast<int>(kind)));
    return set;
}
constexpr bool Contains(TMsgDlgButtons Buttons, TMsgDlgBtn Kind) {
    return (Buttons & (1u << static_cast<int>(Kind))) != 0;
}

// The translated caption and the result of a button kind (Help: never shown, result 0).
QString MsgDlgBtnCaption(TMsgDlgBtn Kind);
int MsgDlgBtnResult(TMsgDlgBtn Kind);

// Title of every message: the presenter's (the main window's caption or the program's title).
QString GetDialogTitle();
// Caption of a main window as a dialog title: a part after the first " - " that names an existing
// file is cut off.
QString DialogTitleFromCaption(const QString& Caption);
// Text as the dialog's simple HTML: every character that HTML would read as markup, and every one
// from code 128 up, as "&#<code>;", blanks as "&#160;" (never collapsed), CR LF as "<br>" unless it
// ends the text; lone CR and LF dropped.
QString TextToDialogMarkup(const QString& Text);
// The buttons a request shows: its own, or OK (Yes and No for a question) when it has none.
std::vector<TPresenterButton> ButtonsOfRequest(const TPresenterMessage& Message);

int ShowMessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);
int ShowInformation(const QString& Msg);
int ShowWarning(const QString& Msg);
int ShowError(const QString& Msg);
// 6 = Yes, 7 = No.
int AskYesNo(const QString& Msg);
int ShowException(const std::exception& E);
// An error with Details behind the expander "Mehr Details" / "Weniger Details".
int ShowMessageWithDetails(const QString& Msg, const QString& Details);
// TaskMessageDlg with replaced captions and no check box.
int MessageDlgWithCaptions(const QObject* Owner, const QString& Title, const QStringList& Captions,
                           const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                           TMsgDlgBtn DefaultButton);
// The full form. Captions replace the kinds' captions in ordinal order (an empty entry keeps the
// kind's caption). Owner, when given, only centres the dialog on the active window.
int TaskMessageDlg(const QObject* Owner, const QString& Title, const QString& Msg, TMsgDlgType DlgType,
                   TMsgDlgButtons Buttons, TMsgDlgBtn DefaultButton, const QStringList& Captions,
                   const QString& VerificationText, bool& VerificationChecked,
                   const QString& ExpandedControlText, const QString& CollapsedControlText,
                   const QString& ExpandedInformation);
// Command links "link text\nnote" (CR LF read as LF) and Cancel; Enabled[i] switches link i.
// Answers the index of the chosen link, or -1.
int ChooseCommand(const QString& MainInstruction, const QStringList& Captions,
                  const QString& VerificationText, bool& VerificationChecked,
                  const QList<bool>& Enabled = {});

// An open or save dialog; Options, when given, add a choice list (Selected: the chosen index).
bool ExecuteFileDialog(const QObject* Owner, const QString& DefaultExt, const QString& Filter,
                       int FilterIndex, int DefaultOption, const QString& OptionsTitle, int& Selected,
                       const QStringList& Options, bool IsOpenDialog, QString& FileName,
                       const QString& Title, const QString& InitialDir);
bool OpenFileDialog(const QObject* Owner, const QString& DefaultExt, const QString& Filter,
                    QString& FileName, const QString& Title, const QString& InitialDir);
