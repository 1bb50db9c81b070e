/*
 * Builds and runs a non-modal wait dialog shown while a locked file is waited for, plus Qt's file
 * dialog with an extra choice list. The callback from TimeoutDialogHandler creates a
 * TBLTimeoutDLG, fills title and message for the file and mode, starts it and wraps it in
 * TTimeoutDialogWait, whose Poll the waiting code calls repeatedly: each Poll runs pending events
 * through ExitRequested, ends the process on an exit request and otherwise reports whether
 * Continue was clicked. The dialog keeps its state in FExit, FContinue and the start time, which
 * Start resets, so Start has to come before polling. ExecuteBLFileDialog turns a pipe-separated
 * filter string into Qt name filters and copies the chosen file and choice back into the request.
 */
#include "errors/BLDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>
#include <cstdlib>

#include "errors/BLTranslateWidgets.h"
#include "errors/_LanguageDLL.h"
#include "forms/BLTitle.h"

namespace {

// Design pixels (96 per inch).
constexpr int ClientWidth = 436;
constexpr int ClientHeight = 211;
constexpr int TitleHeight = 50;
constexpr int PanelBorder = 8;
constexpr int ImageWidth = 48;
constexpr int Spacer = 13;
constexpr int ButtonPanelHeight = 40;
constexpr int ContinueLeft = 8;
constexpr int ContinueWidth = 297;
constexpr int ExitLeft = 312;
constexpr int ExitWidth = 113;
constexpr int ButtonTop = 8;
constexpr int ButtonHeight = 25;
// Characters kept at each end of a shortened file name.
constexpr int ShortNameHalf = 25;
// Two minutes; passed to Start, after which ExitRequested reports an exit with nobody pressing a
// button.
constexpr int AutomaticEndMs = 120000;

// Every size and position in this file passes through here.
int Scaled(int Value, const QWidget* Widget) { return TBLForm::MulDivPixelsPerInch(Value, Widget); }

}  // namespace

TBLTimeoutDLG::TBLTimeoutDLG(QWidget* AOwner) : TBLForm(AOwner) {
    setObjectName(QStringLiteral("BLTimeoutDLG"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QCoreApplication::applicationName());
    setFixedSize(Scaled(ClientWidth, this), Scaled(ClientHeight, this));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FTitle = new TBLTitle(this);
    FTitle->setObjectName(QStringLiteral("BLTitle"));
    FTitle->setFixedHeight(Scaled(TitleHeight, this));
    FTitle->SetTitleStyle(TTitleStyle::tsFlat);
    FTitle->SetCaption(QStringLiteral("Titel"));
    layout->addWidget(FTitle);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ElPanel5"));
    auto* row = new QHBoxLayout(client);
    const int border = Scaled(PanelBorder, this);
    row->setContentsMargins(border, border, border, border);
    row->setSpacing(Scaled(Spacer, this));
    FImage = new QLabel(client);
    FImage->setObjectName(QStringLiteral("Image1"));
    FImage->setFixedWidth(Scaled(ImageWidth, this));
    FImage->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    const int iconSize = Scaled(ImageWidth, this);
    FImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(iconSize, iconSize));
    row->addWidget(FImage);
    FLabelMeldung = new QLabel(client);
    FLabelMeldung->setObjectName(QStringLiteral("LabelMeldung"));
    FLabelMeldung->setTextFormat(Qt::PlainText);
    FLabelMeldung->setWordWrap(true);
    FLabelMeldung->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Stays hidden until SetMessage gives it non-empty text.
    FLabelMeldung->hide();
    row->addWidget(FLabelMeldung, 1);
    layout->addWidget(client, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    FButtonPanel = new QWidget(this);
    FButtonPanel->setObjectName(QStringLiteral("ElPanel2"));
    FButtonPanel->setFixedHeight(Scaled(ButtonPanelHeight, this) - 1);
    FButtonContinue = new QPushButton(Translate(QStringLiteral("!!Programm fortsetzen")), FButtonPanel);
    FButtonContinue->setObjectName(QStringLiteral("ButtonContinue"));
    FButtonContinue->setGeometry(Scaled(ContinueLeft, this), Scaled(ButtonTop, this) - 1, Scaled(ContinueWidth, this),
                                 Scaled(ButtonHeight, this));
    FButtonContinue->setDefault(true);
    SetCancelButton(FButtonContinue, true);
    connect(FButtonContinue, &QPushButton::clicked, this, &TBLTimeoutDLG::ButtonContinueClick);
    FButtonExit = new QPushButton(Translate(QStringLiteral("!!Programm beenden")), FButtonPanel);
    FButtonExit->setObjectName(QStringLiteral("ButtonExit"));
    FButtonExit->setAutoDefault(false);
    FButtonExit->setGeometry(Scaled(ExitLeft, this), Scaled(ButtonTop, this) - 1, Scaled(ExitWidth, this),
                             Scaled(ButtonHeight, this));
    // Only sets the flag; nothing closes the window here, the next ExitRequested reads it.
    connect(FButtonExit, &QPushButton::clicked, this, [this] { FExit = true; });
    // The design widths suit an 11-pixel font; a larger interface font widens the exit button to its
    // text, and the continue button gives up the room.
    const int exitWidth = std::max(FButtonExit->width(), FButtonExit->sizeHint().width());
    const int exitLeft = FButtonExit->geometry().right() + 1 - exitWidth;
    FButtonExit->setGeometry(exitLeft, FButtonExit->y(), exitWidth, FButtonExit->height());
    FButtonContinue->resize(exitLeft - Scaled(ExitLeft - ContinueWidth - ContinueLeft, this) - FButtonContinue->x(),
                            FButtonContinue->height());
    layout->addWidget(FButtonPanel);
}

// Resets both flags and the start time, so a dialog shown again starts a fresh wait.
void TBLTimeoutDLG::Start(const QString& Titel, int TimeoutInMillisWhenAutomatisation) {
    FTimeoutInMillisWhenAutomatisation = TimeoutInMillisWhenAutomatisation;
    FStartTickCount = std::chrono::steady_clock::now();
    FExit = false;
    FContinue = false;
    SetTitleText(Titel);
    // Takes on stay-on-top when any other visible top-level window has it, so the dialog is not
    // buried behind that window.
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != this && other->isVisible() && other->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Override cursors are stacked; popping until none is left removes a wait cursor however many
    // were set.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    // Centres on the active window when another window is active; otherwise the position is left
    // as it is.
    if (QWidget* active = QApplication::activeWindow(); active && active != this)
        move(active->frameGeometry().center() - rect().center());
    show();
    raise();
}

// Lets clicks and repaints be handled while the caller sits in its own waiting loop.
void TBLTimeoutDLG::DoMessage() { QCoreApplication::processEvents(); }

// Events are processed before the flag is read, so a click made since the last poll already
// counts. A time-out of 0 or less never ends by itself; with 120000 the result turns true 120
// seconds after Start.
bool TBLTimeoutDLG::ExitRequested() {
    DoMessage();
    if (FExit)
        return true;
    if (FTimeoutInMillisWhenAutomatisation <= 0)
        return false;
    return std::chrono::steady_clock::now() - FStartTickCount >=
           std::chrono::milliseconds(FTimeoutInMillisWhenAutomatisation);
}

void TBLTimeoutDLG::reject() {
    // QDialog's reject() only hid the window: the wait went on unseen, with no way left to end it.
    if (FButtonContinue->isEnabled())
        FButtonContinue->click();
}

void TBLTimeoutDLG::ButtonContinueClick() {
    FContinue = true;
    // Only hides: the object stays alive for Poll to read FContinue, and its wrapper deletes it.
    hide();
}

void TBLTimeoutDLG::SetIcon(const QPixmap& Picture) {
    // Scaled to the image label's width with the aspect ratio kept.
    FImage->setPixmap(Picture.scaledToWidth(FImage->width(), Qt::SmoothTransformation));
}

QString TBLTimeoutDLG::Message() const { return FLabelMeldung->text(); }

void TBLTimeoutDLG::SetMessage(const QString& Value) {
    FLabelMeldung->setText(Value);
    // An empty message hides the label instead of leaving a blank area.
    FLabelMeldung->setVisible(!Value.isEmpty());
}

QString TBLTimeoutDLG::TitleText() const { return FTitle->Caption(); }

void TBLTimeoutDLG::SetTitleText(const QString& Value) { FTitle->SetCaption(Value); }

QString TBLTimeoutDLG::ExitCaption() const { return FButtonExit->text(); }

void TBLTimeoutDLG::SetExitCaption(const QString& Value) {
    FButtonExit->setText(Value);
    // Text width plus 16 design pixels of padding, centred in the panel: a 100-pixel text in a
    // 436-pixel panel gives width 116 and left edge 160.
    const int width = FButtonExit->fontMetrics().horizontalAdvance(Value) + Scaled(16, this);
    FButtonExit->setGeometry((FButtonPanel->width() - width) / 2, FButtonExit->y(), width, FButtonExit->height());
}

QString ShortenedFileName(const QString& FileName) {
    // Names of 50 characters or fewer come back unchanged; a 60-character name becomes its first
    // 25 and last 25 characters, each trimmed, around " ...... ".
    if (FileName.size() <= 2 * ShortNameHalf)
        return FileName;
    return FileName.left(ShortNameHalf).trimmed() + QLatin1String(" ...... ") + FileName.right(ShortNameHalf).trimmed();
}

namespace {

// The open time-out dialog as OpenFileWaitForLock polls it; destroying it closes the window.
class TTimeoutDialogWait : public TLockWaitDialog {
public:
    explicit TTimeoutDialogWait(TBLTimeoutDLG* Dialog) : FDialog(Dialog) {}
    ~TTimeoutDialogWait() override { delete FDialog; }
    TTimeoutDialogWait(const TTimeoutDialogWait&) = delete;
    TTimeoutDialogWait& operator=(const TTimeoutDialogWait&) = delete;

    // Called repeatedly by the waiting code; std::exit runs static destructors and atexit handlers
    // but not destructors of local objects on the stack.
    TLockWaitAnswer Poll() override {
        if (FDialog->ExitRequested())
            std::exit(0);  // the user chose to end the program, or nobody answered for two minutes
        return FDialog->ContinueRequested() ? TLockWaitAnswer::lwaContinue : TLockWaitAnswer::lwaWait;
    }

private:
    TBLTimeoutDLG* FDialog;  // owned; top-level, so it has no parent to free it
};

}  // namespace

// A null result means no dialog: there is no QApplication, the call is off the GUI thread, or
// dialogs are automatic.
TOpenFileTimeoutHandler TimeoutDialogHandler() {
    return [](const QString& FileName, int Mode, bool FolderWritable) -> std::unique_ptr<TLockWaitDialog> {
        const QCoreApplication* app = QCoreApplication::instance();
        if (!qobject_cast<const QApplication*>(app) || QThread::currentThread() != app->thread() || DialogsAreAutomatic())
            return nullptr;
        // Any mode other than ofmRead counts as writing.
        const bool writing = Mode != TOpenFileMode::ofmRead;
        auto* dialog = new TBLTimeoutDLG();
        // The folder message applies only to writing into an unwritable folder; every other case
        // is reported as a lock by another user.
        const QString title = writing && !FolderWritable
            ? Translate(QStringLiteral("!!In das Ausgabeverzeichnis kann nicht geschrieben werden."))
            : Translate(QStringLiteral("!!Die Datei ist von einem anderen Benutzer gesperrt"));
        QString message = writing ? Translate(QStringLiteral("!!Die Datei %s kann nicht zum Schreiben geöffnet werden!"))
                                  : Translate(QStringLiteral("!!Die Datei %s kann nicht zum Lesen geöffnet werden!"));
        // The %s placeholder of the translated text takes the shortened file name.
        message.replace(QLatin1String("%s"), ShortenedFileName(FileName));
        // The waiting sentence is left out only for writing into an unwritable folder, the same
        // case in which continue is disabled below.
        if (FolderWritable || !writing)
            message += QLatin1Char('\n') + Translate(QStringLiteral("!!Es wird gewartet, bis die Sperre wieder aufgehoben wird."));
        dialog->SetMessage(message);
        // For reading, the continue button keeps the enabled state it was built with.
        if (writing)
            dialog->ButtonContinue()->setEnabled(FolderWritable);
        dialog->Start(title, AutomaticEndMs);
        // The wrapper takes over the dialog and deletes it in its destructor, which also closes
        // the window.
        return std::make_unique<TTimeoutDialogWait>(dialog);
    };
}

namespace {

// "Text files|*.txt;*.TXT|All|*" as Qt's name filters "Text files (*.txt *.TXT)".
QStringList NameFilters(const QString& Filter) {
    // Parts go in pairs of description and patterns; an unpaired last part is ignored, so
    // "Text|*.txt;*.TXT|All" yields only "Text (*.txt *.TXT)".
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters.append(parts.at(i) + QLatin1String(" (") + patterns + QLatin1Char(')'));
    }
    return filters;
}

}  // namespace

bool ExecuteBLFileDialog(TPresenterFileRequest& Request, QWidget* Parent) {
    FollowDisplayLanguageInQtTexts();  // the dialog's own labels and buttons come from Qt
    QFileDialog dialog(Parent, Request.Title, Request.InitialDir);
    // Qt's own dialog: the platform's cannot take the choice list.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(Request.IsOpenDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(Request.IsOpenDialog ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(Request.DefaultExt);
    const QStringList filters = NameFilters(Request.Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // FilterIndex counts from 1; 0 or less picks the first filter and a value past the end is
        // clamped, so 5 with two filters picks the second.
        const int index = std::clamp(Request.FilterIndex > 0 ? Request.FilterIndex - 1 : 0, 0,
                                     static_cast<int>(filters.size()) - 1);
        dialog.selectNameFilter(filters.at(index));
    }
    if (!Request.FileName.isEmpty())
        dialog.selectFile(Request.FileName);
    QComboBox* options = nullptr;
    if (!Request.Options.isEmpty()) {
        auto* group = new QGroupBox(Request.OptionsTitle, &dialog);
        auto* groupLayout = new QHBoxLayout(group);
        options = new QComboBox(group);
        options->setObjectName(QStringLiteral("Options"));
        options->addItems(Request.Options);
        // An out-of-range DefaultOption is clamped into the list.
        options->setCurrentIndex(std::clamp(Request.DefaultOption, 0, static_cast<int>(Request.Options.size()) - 1));
        groupLayout->addWidget(options, 1);
        // The group goes into a new row below the existing ones, spanning every column, only when
        // the dialog's layout is a grid.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(group, grid->rowCount(), 0, 1, grid->columnCount());
    }
    // On cancel or an empty selection Request is left unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    Request.FileName = dialog.selectedFiles().constFirst();
    // Selected is written only when a choice list was shown.
    if (options)
        Request.Selected = options->currentIndex();
    return true;
}
