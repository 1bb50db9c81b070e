/*
 * Shows error details in a resizable window: a read-only, wrapping text area above a button panel
 * with Close and a Save button on the left. AddLines appends text and Lines reads it back.
 * SetSavePresets gives the folder and file name that Save proposes; Save asks for a file and
 * writes Lines() to it, showing stream errors as a message.
 */
#include "errors/FBLErrorDetails.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "errors/EtkDialogs.h"
#include "errors/_LanguageDLL.h"
#include "forms/BLButtonPanel.h"
#include "util/_4Files.h"
#include "util/Exception.h"

namespace {

// Sizes in design pixels, each passed through MulDivPixelsPerInch for this window before use.
constexpr int ClientWidth = 598;
constexpr int ClientHeight = 292;
constexpr int MinimumWidth = 360;
constexpr int MinimumHeight = 300;
constexpr int PanelBorder = 8;
constexpr int SaveButtonWidth = 90;

}  // namespace

TFormBLErrorDetails::TFormBLErrorDetails(QWidget* AOwner) : TBLForm(AOwner) {
    setObjectName(QStringLiteral("FormBLErrorDetails"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    SetCaption(QStringLiteral("!!Fehlerdetails"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* panelMain = new QWidget(this);
    panelMain->setObjectName(QStringLiteral("PanelMain"));
    auto* panelLayout = new QVBoxLayout(panelMain);
    const int border = MulDivPixelsPerInch(PanelBorder, this);
    panelLayout->setContentsMargins(border, border, border, border);
    FMemo = new QPlainTextEdit(panelMain);
    FMemo->setObjectName(QStringLiteral("Memo"));
    FMemo->setAccessibleName(QStringLiteral("!!Fehlerdetails"));  // translated with the window
    FMemo->setReadOnly(true);
    FMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Wrapped lines never need a horizontal bar; an always-shown one would only sit there disabled.
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    panelLayout->addWidget(FMemo);
    layout->addWidget(panelMain, 1);

    FButtonPanel = new TBLButtonPanel(this);
    FButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    FButtonPanel->SetDialogStyle(TBLDialogStyle::dsWizard);
    FButtonPanel->SetCustomButtonsLeft(true);
    FButtonPanel->AddCustomButton(QStringLiteral("btnSave"), QStringLiteral("!!Speichern..."), false, SaveButtonWidth,
                                  [this] { Save(); });
    // Only Close and the custom Save button are shown.
    FButtonPanel->SetButtonsVisible(BLButtonTypes({TBLButtonType::btSchliessen, TBLButtonType::btCustom}));
    FButtonPanel->SetOnClickSchliessen([this] { close(); });
    layout->addWidget(FButtonPanel);

    // Two filter entries, each "text|pattern", joined by '|' into one filter string.
    FSaveFilter = Translate(QStringLiteral("!!Log Datei (*.log)|*.log")) + QLatin1Char('|') +
                  Translate(QStringLiteral("!!Alle Dateien(*.*)|*.*"));

    // The minimum is the outer size, title bar included, as the design's client area (292 high)
    // stands below a title bar; the frame is not known before the window is shown, so the style's
    // title bar height stands in for it.
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    // The minimum height is reduced by the title bar height, so the outer minimum including the
    // title bar comes out at the design's height.
    setMinimumSize(MulDivPixelsPerInch(MinimumWidth, this), MulDivPixelsPerInch(MinimumHeight, this) - titleBar);
    resize(MulDivPixelsPerInch(ClientWidth, this), MulDivPixelsPerInch(ClientHeight, this));
    // screen() can be null before the window is shown, so the primary screen is used instead; if
    // both are null, the position is left as it is.
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TFormBLErrorDetails::AddLines(const QStringList& Lines) {
    if (Lines.isEmpty())
        return;
    // One block of text: ten thousand lines open at once instead of line by line.
    const QString text = Lines.join(QLatin1Char('\n'));
    // setPlainText fills an empty memo so the text does not start with an empty line;
    // appendPlainText adds the text as a new paragraph below the existing one.
    if (FMemo->document()->isEmpty())
        FMemo->setPlainText(text);
    else
        FMemo->appendPlainText(text);
}

QStringList TFormBLErrorDetails::Lines() const {
    // An empty memo returns no lines instead of the single empty string that splitting "" would
    // give.
    if (FMemo->document()->isEmpty())
        return {};
    return FMemo->toPlainText().split(QLatin1Char('\n'));
}

void TFormBLErrorDetails::SetSavePresets(const QString& InitialDir, const QString& FileName) {
    FSaveInitialDir = InitialDir;
    FSaveFileName = FileName;
}

void TFormBLErrorDetails::Save() {
    QString fileName = FSaveFileName;
    int selected = -1;
    // A cancelled dialog saves nothing; fileName starts as the preset name and receives the chosen
    // one, and the choice-list result in selected is unused.
    if (!ExecuteFileDialog(this, QStringLiteral("log"), FSaveFilter, 1, 0, {}, selected, {}, false, fileName, {},
                           FSaveInitialDir))
        return;
    try {
        TUnicodeFileWriter writer;  // UTF-16 little endian with byte-order mark
        writer.Open(fileName, false);
        writer.WriteLines(Lines());
        writer.Close();
    } catch (const EStreamError& e) {
        ShowException(e);
    }
}
