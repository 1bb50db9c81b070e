/*
 * Builds and runs the task dialog window from a TTaskDialogConfig. Build lays out a page widget
 * with the icon, instruction, content, optional details, progress bar, radio buttons and command
 * links, then the button bar and footer, and finally sizes the window through FitWidth and
 * FitHeight. Every user action and timer tick goes through Notify to the configuration's callback,
 * and every button click ends in ButtonClicked, where the callback may keep the window open before
 * done(Id) ends exec. NavigatePage and SetFlags rebuild the whole page, while the text, icon and
 * progress requests change widgets in place and refit the height. The id lookups use FButtons,
 * FBarButtons and FRadioButtons, which are refilled on each Build.
 */
#include "errors/BLTaskDialogTemplate.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCommandLinkButton>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "errors/_LanguageDLL.h"

namespace {

// Design pixels (96 per inch).
constexpr int VerticalGap = 13;
constexpr int Padding = 10;
constexpr int MainIconSize = 32;
constexpr int FooterIconSize = 16;
constexpr int CommandLinkHeight = 41;
constexpr int ExpandedHeight = 200;
constexpr int ExpanderHeight = 19;
constexpr int RadioGap = 5;
constexpr int RadioIndent = 8;
constexpr int ButtonGap = 5;
constexpr int MinimumClientWidth = 444;
constexpr int MinimumClientHeight = 293;
// Long messages wrap at this text width, as native dialogs do, instead of filling the screen.
constexpr int MaximumTextWidth = 600;
// Taken off the screen's available width to get the widest window FitWidth allows, unless that
// would fall below the minimum width.
constexpr int ScreenReserve = 100;
// The callback timer's interval. Each tick reports the milliseconds since FTimerStart, not this
// interval.
constexpr auto TimerInterval = std::chrono::milliseconds(1);

// One row per common button. Bit is tested against FConfig.CommonButtons, Caption goes through
// Translate, and Result becomes both the button's id and the dialog result.
struct TCommonButton {
    std::uint32_t Bit;
    const char* Caption;
    int Result;
};
// Left to right; Close answers 3, not the Windows value 8.
constexpr TCommonButton CommonButtons[] = {
    {TTaskDialogCommonButton::tdcbOk, "!!OK", 1},           {TTaskDialogCommonButton::tdcbYes, "!!&Ja", 6},
    {TTaskDialogCommonButton::tdcbNo, "!!&Nein", 7},        {TTaskDialogCommonButton::tdcbCancel, "!!Abbrechen", 2},
    {TTaskDialogCommonButton::tdcbRetry, "!!&Wiederholen", 4}, {TTaskDialogCommonButton::tdcbClose, "!!Schließen", 3},
};
// The Cancel row's result. Escape answers it when only tdfAllowDialogCancellation permits
// cancelling, and it marks the one common button passed to SetCancelButton.
constexpr int CancelResult = 2;

// "CR LF and CR become <br>" for texts the callers wrote as plain lines.
QString LineBreaksAsHtml(const QString& Text) {
    QString html = Text;
    // CR LF is replaced before a lone CR so each pair gives one break: "a\r\nb" becomes "a<br>b".
    // A lone LF is left as it is, and rich text shows it as a blank.
    return html.replace(QLatin1String("\r\n"), QLatin1String("<br>")).replace(QLatin1Char('\r'), QLatin1String("<br>"));
}

// The instruction keeps every blank, as its markup asks with "&#160;", yet wraps between words:
// non-breaking blanks alone would force one endless line.
QString InstructionHtml(const QString& Markup) {
    // An empty instruction stays empty, so HtmlLabel still hides the label. A wrapped empty
    // paragraph would not be empty.
    if (Markup.isEmpty())
        return Markup;
    QString html = Markup;
    html.replace(QLatin1String("&#160;"), QLatin1String(" "));
    // "a&#160;&#160;b" becomes "a  b" in a pre-wrap paragraph: both blanks stay, and a line may
    // still break there.
    return QLatin1String("<p style=\"white-space:pre-wrap\">") + html + QLatin1String("</p>");
}

QString WithoutMnemonic(const QString& Caption) {
    QString text;
    for (qsizetype i = 0; i < Caption.size(); ++i) {
        // Each '&' with a following character is dropped and that character is kept, so "&Ja"
        // gives "Ja" and "&&" gives "&". A trailing '&' stays.
        if (Caption.at(i) == QLatin1Char('&') && i + 1 < Caption.size())
            ++i;
        text += Caption.at(i);
    }
    return text;
}

}  // namespace

TBLCustomTaskDialog::TBLCustomTaskDialog(QWidget* AOwner, TTaskDialogConfig Config)
    : TBLForm(AOwner), FConfig(std::move(Config)) {
    setObjectName(QStringLiteral("BLCustomTaskDialog"));
    auto* layout = new QVBoxLayout(this);
    // The outer layout only ever holds FPage, which Build replaces. The page supplies its own
    // margins.
    layout->setContentsMargins(0, 0, 0, 0);
    Build();
}

TBLCustomTaskDialog::~TBLCustomTaskDialog() = default;

QIcon TBLCustomTaskDialog::StandardIcon(TTaskDialogIcon Icon) {
    QStyle* style = QApplication::style();
    switch (Icon) {
    case TTaskDialogIcon::tdiWarning: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case TTaskDialogIcon::tdiQuestion: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case TTaskDialogIcon::tdiError: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case TTaskDialogIcon::tdiInformation: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case TTaskDialogIcon::tdiShield: {
        // Linux styles draw no shield; the warning sign says the same.
        const QIcon shield = style->standardIcon(QStyle::SP_VistaShield);
        return shield.isNull() ? style->standardIcon(QStyle::SP_MessageBoxWarning) : shield;
    }
    // The blank kinds give a null icon, which the callers use to hide the icon label.
    case TTaskDialogIcon::tdiBlank:
    case TTaskDialogIcon::tdiBlankAgain: break;
    }
    return {};
}

bool TBLCustomTaskDialog::Notify(TTaskDialogNotification Notification, qint64 Value, const QString& Text) {
    // Without a callback every notification answers false, so buttons always close the window and
    // the timer count never restarts.
    return FConfig.Callback ? FConfig.Callback(Notification, Value, Text) : false;
}

QLabel* TBLCustomTaskDialog::HtmlLabel(const QString& Html, QWidget* Parent) {
    auto* label = new QLabel(Parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    // Callers write plain CR LF lines, and the label shows rich text, so the breaks are converted
    // here.
    label->setText(LineBreaksAsHtml(Html));
    // With hyperlinks enabled, links are not opened. Each activation is passed to the callback as
    // tdnHyperlinkClicked with the link target as Text.
    if (Contains(FConfig.Flags, TTaskDialogFlag::tdfEnableHyperlinks)) {
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        label->setOpenExternalLinks(false);
        connect(label, &QLabel::linkActivated, this,
                [this](const QString& Link) { Notify(TTaskDialogNotification::tdnHyperlinkClicked, 0, Link); });
    } else {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // Empty texts hide the label so it takes no room or column spacing.
    label->setVisible(!Html.isEmpty());
    return label;
}

QWidget* TBLCustomTaskDialog::CommandLink(const TTaskDialogButtonConfig& Button, QWidget* Parent) {
    const qsizetype lf = Button.Text.indexOf(QLatin1Char('\n'));
    // "Save\nKeeps the file" gives the link "Save" with the note "Keeps the file". A text without
    // LF has no note.
    auto* link = new QCommandLinkButton(lf < 0 ? Button.Text : Button.Text.left(lf),
                                        lf < 0 ? QString() : Button.Text.mid(lf + 1), Parent);
    link->setMinimumHeight(Scaled(CommandLinkHeight));
    // No auto-default, so moving the focus between buttons does not change which button Enter
    // presses.
    link->setAutoDefault(false);
    if (Contains(FConfig.Flags, TTaskDialogFlag::tdfUseCommandLinksNoIcon))
        link->setIcon(QIcon());
    link->setDefault(Button.Id == FConfig.DefaultButton);
    const int id = Button.Id;
    connect(link, &QAbstractButton::clicked, this, [this, id] { ButtonClicked(id); });
    // Registered only in FButtons, not FBarButtons. The focus choice in showEvent and
    // ClipboardText see only the bar's push buttons.
    FButtons.emplace_back(id, link);
    return link;
}

QAbstractButton* TBLCustomTaskDialog::PushButton(int Id, const QString& Caption, QWidget* Parent) {
    auto* button = new QPushButton(Caption, Parent);
    button->setAutoDefault(false);
    button->setDefault(Id == FConfig.DefaultButton);
    connect(button, &QAbstractButton::clicked, this, [this, Id] { ButtonClicked(Id); });
    FButtons.emplace_back(Id, button);
    // FBarButtons keeps the bar order: custom push buttons first, then common buttons in table
    // order.
    FBarButtons.push_back(button);
    return button;
}

void TBLCustomTaskDialog::Build() {
    // Build runs again on NavigatePage and SetFlags. Deleting the old page deletes all its
    // widgets, and the lists are cleared so no pointer into them remains. FTimer is a child of the
    // dialog, not of the page, so it survives.
    delete FPage;
    FButtons.clear();
    FBarButtons.clear();
    FRadioButtons.clear();
    FPage = new QWidget(this);
    layout()->addWidget(FPage);
    setWindowTitle(FConfig.WindowTitle);
    setLayoutDirection(Contains(FConfig.Flags, TTaskDialogFlag::tdfRtlLayout) ? Qt::RightToLeft : Qt::LeftToRight);

    // With only the title hint the window has no close button. The close button and system menu
    // appear only when cancelling is allowed.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (Contains(FConfig.Flags, TTaskDialogFlag::tdfAllowDialogCancellation))
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (Contains(FConfig.Flags, TTaskDialogFlag::tdfCanBeMinimized))
        flags |= Qt::WindowMinimizeButtonHint;
    // The dialog stays on top when the active window does, so it is not hidden behind it.
    if (QWidget* active = QApplication::activeWindow(); active && active->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);

    auto* page = new QVBoxLayout(FPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* body = new QWidget(FPage);
    auto* bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(Scaled(Padding), Scaled(Padding), Scaled(Padding), Scaled(Padding));
    bodyRow->setSpacing(Scaled(Padding));
    FMainIcon = new QLabel(body);
    // Icons keep their size up to 120 pixels per inch and grow above.
    const double ppi = PixelsPerInch(this);
    // At 144 pixels per inch the icon is 32*144/96 = 48 pixels. At 120 or below it stays 32.
    const int iconSize = ppi <= 120 ? MainIconSize : static_cast<int>(MainIconSize * ppi / 96);
    FMainIcon->setFixedSize(iconSize, iconSize);
    // The custom icon is used only with its flag. Otherwise the config's MainIcon is mapped to a
    // style icon.
    const QIcon mainIcon = Contains(FConfig.Flags, TTaskDialogFlag::tdfUseHiconMain) ? FConfig.CustomMainIcon
                                                                                       : StandardIcon(FConfig.MainIcon);
    FMainIcon->setPixmap(mainIcon.pixmap(iconSize, iconSize));
    FMainIcon->setVisible(!mainIcon.isNull());
    bodyRow->addWidget(FMainIcon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(Scaled(VerticalGap));
    bodyRow->addLayout(column, 1);

    FMainInstruction = HtmlLabel(InstructionHtml(FConfig.MainInstruction), body);
    FMainInstruction->setObjectName(QStringLiteral("MainInstruction"));
    QFont instructionFont = font();
    // The instruction is 11/8 of the dialog font, so 8 points become 11.
    instructionFont.setPointSizeF(instructionFont.pointSizeF() * 11 / 8);
    FMainInstruction->setFont(instructionFont);
    QPalette instructionPalette = FMainInstruction->palette();
    // The instruction's colour is the palette's link colour made darker by the factor 1.3.
    instructionPalette.setColor(QPalette::WindowText, palette().color(QPalette::Link).darker(130));
    FMainInstruction->setPalette(instructionPalette);
    column->addWidget(FMainInstruction);

    FContent = HtmlLabel(FConfig.Content, body);
    FContent->setObjectName(QStringLiteral("Content"));
    column->addWidget(FContent);

    // The details are parented to the page, not to the body, so Build can later move them into the
    // footer holder.
    FExpandedInformation = new QPlainTextEdit(FPage);
    FExpandedInformation->setObjectName(QStringLiteral("ExpandedInformation"));
    FExpandedInformation->setAccessibleName(Translate(QStringLiteral("!!Details")));
    FExpandedInformation->setReadOnly(true);
    FExpandedInformation->setLineWrapMode(QPlainTextEdit::NoWrap);
    FExpandedInformation->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FExpandedInformation->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FExpandedInformation->setFixedHeight(Scaled(ExpandedHeight));
    FExpandedInformation->setPlainText(FConfig.ExpandedInformation);
    FExpandedInformation->hide();
    const bool expandInFooter = Contains(FConfig.Flags, TTaskDialogFlag::tdfExpandFooterArea);
    // Without tdfExpandFooterArea the details sit in the text column under the content.
    if (!expandInFooter)
        column->addWidget(FExpandedInformation);

    FProgressBar = new QProgressBar(body);
    FProgressBar->setTextVisible(false);
    const bool marquee = Contains(FConfig.Flags, TTaskDialogFlag::tdfShowMarqueeProgressBar);
    if (marquee)
        FProgressBar->setRange(0, 0);
    FProgressBar->setVisible(marquee || Contains(FConfig.Flags, TTaskDialogFlag::tdfShowProgressBar));
    column->addWidget(FProgressBar);

    if (!FConfig.RadioButtons.empty()) {
        auto* radios = new QVBoxLayout();
        radios->setSpacing(Scaled(RadioGap));
        radios->setContentsMargins(Scaled(RadioIndent), 0, 0, 0);
        const bool noDefault = Contains(FConfig.Flags, TTaskDialogFlag::tdfNoDefaultRadioButton);
        bool checked = false;
        for (const TTaskDialogButtonConfig& config : FConfig.RadioButtons) {
            auto* radio = new QRadioButton(config.Text, body);
            const int id = config.Id;
            // Connected to clicked, not toggled, so checking by code at build time sends nothing.
            // The click() in ClickRadioButton does notify.
            connect(radio, &QRadioButton::clicked, this, [this, id] { Notify(TTaskDialogNotification::tdnRadioButtonClicked, id); });
            // The configured default is checked unless tdfNoDefaultRadioButton is set. With that
            // flag no radio is checked until one is clicked.
            if (!noDefault && config.Id == FConfig.DefaultRadioButton) {
                radio->setChecked(true);
                checked = true;
            }
            FRadioButtons.push_back(radio);
            radios->addWidget(radio);
        }
        // When no radio id matches DefaultRadioButton, the first one is checked instead.
        if (!noDefault && !checked)
            FRadioButtons.front()->setChecked(true);
        column->addLayout(radios);
    }

    const bool links = Contains(FConfig.Flags, TTaskDialogFlag::tdfUseCommandLinks) ||
                       Contains(FConfig.Flags, TTaskDialogFlag::tdfUseCommandLinksNoIcon);
    // Command links go into the text column, and the bar then shows only the common buttons.
    if (links) {
        auto* linkColumn = new QVBoxLayout();
        linkColumn->setSpacing(0);
        for (const TTaskDialogButtonConfig& button : FConfig.Buttons)
            linkColumn->addWidget(CommandLink(button, body));
        column->addLayout(linkColumn);
    }
    // The stretch keeps the texts at the top when the fixed height is larger than they need.
    column->addStretch(1);
    page->addWidget(body, 1);

    // Order from top to bottom: body, button bar, details (when in the footer area), footer.
    BuildButtonBar(page);
    if (expandInFooter) {
        auto* holder = new QWidget(FPage);
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(Scaled(Padding), 0, Scaled(Padding), Scaled(Padding));
        FExpandedInformation->setParent(holder);
        holderLayout->addWidget(FExpandedInformation);
        page->addWidget(holder);
    }
    BuildFooter(page);

    // The timer is created on the first Build that has the flag and kept across rebuilds. It
    // starts in showEvent.
    if (Contains(FConfig.Flags, TTaskDialogFlag::tdfCallbackTimer) && !FTimer) {
        FTimer = new QTimer(this);
        FTimer->setInterval(TimerInterval);
        connect(FTimer, &QTimer::timeout, this, [this] {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FTimerStart);
            // When the callback answers true, the count restarts, so the next tick reports the
            // time from now.
            if (Notify(TTaskDialogNotification::tdnTimer, elapsed.count()))
                FTimerStart = std::chrono::steady_clock::now();
        });
    }
    // The page opens expanded only when there is detail text to show.
    SetExpanded(Contains(FConfig.Flags, TTaskDialogFlag::tdfExpandedByDefault) && !FConfig.ExpandedInformation.isEmpty());
    // The window is sized last, when every widget of the page exists with its final visibility.
    FitWidth();
}

void TBLCustomTaskDialog::BuildButtonBar(QVBoxLayout* Layout) {
    auto* line = new QFrame(FPage);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    Layout->addWidget(line);

    auto* bar = new QWidget(FPage);
    bar->setObjectName(QStringLiteral("ButtonBar"));
    // The bar is at least Padding + ExpanderHeight + 20 = 49 design pixels high, even with one
    // row.
    bar->setMinimumHeight(Scaled(Padding + ExpanderHeight + 20));
    auto* grid = new QGridLayout(bar);
    grid->setContentsMargins(Scaled(Padding), Scaled(Padding), Scaled(Padding), Scaled(Padding));
    grid->setHorizontalSpacing(Scaled(ButtonGap));
    grid->setVerticalSpacing(Scaled(ButtonGap));

    FExpander = new QToolButton(bar);
    FExpander->setObjectName(QStringLiteral("Expander"));
    FExpander->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FExpander->setAutoRaise(true);
    FExpander->setMinimumHeight(Scaled(ExpanderHeight));
    FExpander->setVisible(!FConfig.ExpandedInformation.isEmpty());
    // Each click flips the state and then tells the callback the new state: 1 means expanded, 0
    // means collapsed.
    connect(FExpander, &QToolButton::clicked, this, [this] {
        SetExpanded(!FExpanded);
        Notify(TTaskDialogNotification::tdnExpandoButtonClicked, FExpanded ? 1 : 0);
    });
    grid->addWidget(FExpander, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // The empty stretching column between the expander and the buttons pushes the buttons to the
    // right.
    grid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(Scaled(ButtonGap));
    const bool links = Contains(FConfig.Flags, TTaskDialogFlag::tdfUseCommandLinks) ||
                       Contains(FConfig.Flags, TTaskDialogFlag::tdfUseCommandLinksNoIcon);
    // Custom buttons become push buttons only when they are not already shown as command links.
    if (!links)
        for (const TTaskDialogButtonConfig& button : FConfig.Buttons)
            buttons->addWidget(PushButton(button.Id, button.Text, bar));
    // Common buttons follow in table order (Ok, Yes, No, Cancel, Retry, Close), whatever order the
    // bits were given in.
    for (const TCommonButton& common : CommonButtons) {
        if ((FConfig.CommonButtons & common.Bit) == 0)
            continue;
        QAbstractButton* button = PushButton(common.Result, Translate(QString::fromUtf8(common.Caption)), bar);
        buttons->addWidget(button);
        if (common.Result == CancelResult)
            SetCancelButton(button, true);
    }
    grid->addLayout(buttons, 0, 2, Qt::AlignRight | Qt::AlignVCenter);

    FVerification = new QCheckBox(FConfig.VerificationText, bar);
    FVerification->setObjectName(QStringLiteral("Verification"));
    FVerification->setChecked(Contains(FConfig.Flags, TTaskDialogFlag::tdfVerificationFlagChecked));
    FVerification->setVisible(!FConfig.VerificationText.isEmpty());
    FVerification->setContentsMargins(2, 0, 0, 0);
    // Connected to toggled, so a change made by ClickVerification also notifies, but only when the
    // state actually changes.
    connect(FVerification, &QCheckBox::toggled, this,
            [this](bool Checked) { Notify(TTaskDialogNotification::tdnVerificationClicked, Checked ? 1 : 0); });
    // Without text the check box is never put in the grid and stays a hidden child of the bar.
    if (!FConfig.VerificationText.isEmpty())
        grid->addWidget(FVerification, 1, 0, 1, 3);
    Layout->addWidget(bar);
    // Nothing in the bar: a dialog of command links only keeps the line and padding out.
    if (FBarButtons.empty() && FConfig.ExpandedInformation.isEmpty() && FConfig.VerificationText.isEmpty()) {
        bar->hide();
        line->hide();
    }
}

void TBLCustomTaskDialog::BuildFooter(QVBoxLayout* Layout) {
    auto* footer = new QWidget(FPage);
    footer->setObjectName(QStringLiteral("Footer"));
    auto* row = new QHBoxLayout(footer);
    // The top margin is half the padding, because the separating line already sits above the
    // footer.
    row->setContentsMargins(Scaled(Padding), Scaled(Padding) / 2, Scaled(Padding), Scaled(Padding));
    row->setSpacing(Scaled(ButtonGap));
    FFooterIcon = new QLabel(footer);
    const QIcon icon = Contains(FConfig.Flags, TTaskDialogFlag::tdfUseHiconFooter) ? FConfig.CustomFooterIcon
                                                                                     : StandardIcon(FConfig.FooterIcon);
    const double ppi = PixelsPerInch(this);
    // The footer icon scales the same way as the main icon: 16 pixels up to 120 pixels per inch,
    // 24 at 144.
    const int iconSize = ppi <= 120 ? FooterIconSize : static_cast<int>(FooterIconSize * ppi / 96);
    FFooterIcon->setFixedSize(iconSize, iconSize);
    FFooterIcon->setPixmap(icon.pixmap(iconSize, iconSize));
    FFooterIcon->setVisible(!icon.isNull());
    row->addWidget(FFooterIcon, 0, Qt::AlignTop);
    FFooter = HtmlLabel(FConfig.Footer, footer);
    FFooter->setObjectName(QStringLiteral("FooterText"));
    row->addWidget(FFooter, 1);
    auto* line = new QFrame(FPage);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    Layout->addWidget(line);
    Layout->addWidget(footer);
    // The footer and its line are shown only when there is footer text.
    footer->setVisible(!FConfig.Footer.isEmpty());
    line->setVisible(!FConfig.Footer.isEmpty());
}

void TBLCustomTaskDialog::FitWidth() {
    const QScreen* current = screen();
    // Without a screen, a width of 1024 is assumed.
    const int screenWidth = current ? current->availableGeometry().width() : 1024;
    // On a 1920-pixel screen at 96 pixels per inch the limit is 1820. It is never below the scaled
    // minimum width.
    const int limit = std::max(Scaled(MinimumClientWidth), screenWidth - ScreenReserve);
    int width = Scaled(MinimumClientWidth);
    if (FConfig.Width > 0) {
        // An explicit width is scaled to the screen's pixels and still clamped to the limit.
        width = std::min(Scaled(FConfig.Width), limit);
    } else {
        // The instruction's natural width, wrapped at a readable line length.
        const QFontMetrics metrics(FMainInstruction->font());
        int textWidth = 0;
        const QString plain = QTextDocumentFragment::fromHtml(FMainInstruction->text()).toPlainText();
        for (const QString& line : plain.split(QLatin1Char('\n')))
            textWidth = std::max(textWidth, metrics.horizontalAdvance(line) + metrics.averageCharWidth());
        textWidth = std::min(textWidth, Scaled(MaximumTextWidth));
        const int iconWidth = !FMainIcon->isHidden() ? FMainIcon->width() + Scaled(Padding) : 0;
        // At 96 pixels per inch: 387 + (32 + 10) + 20 = 449, which beats the minimum of 444.
        width = std::max(width, textWidth + iconWidth + 2 * Scaled(Padding));
        // Command links do not wrap, so the widest one can widen the window past the text's width.
        for (const auto& [id, button] : FButtons)
            if (qobject_cast<QCommandLinkButton*>(button))
                width = std::max(width, button->sizeHint().width() + iconWidth + 2 * Scaled(Padding));
        width = std::min(width, limit);
    }
    FWidth = width;
    FitHeight();
}

void TBLCustomTaskDialog::FitHeight() {
    // Wrapped labels and command links need the height for the chosen width, which the layout's
    // plain size hint underestimates.
    QLayout* outer = layout();
    // Activating first makes the layout use the current visibility of each widget before it is
    // measured.
    outer->activate();
    const int height = outer->hasHeightForWidth() ? outer->totalHeightForWidth(FWidth) : outer->totalSizeHint().height();
    // The fixed size stops the user from resizing the window. Every change in content must call
    // FitHeight again.
    setFixedSize(FWidth, std::max(height, outer->totalMinimumSize().height()));
}

void TBLCustomTaskDialog::SetExpanded(bool Expanded) {
    FExpanded = Expanded;
    // Each caption falls back to the other one, so giving just one text labels both states.
    const QString collapsed = FConfig.CollapsedControlText.isEmpty() ? FConfig.ExpandedControlText : FConfig.CollapsedControlText;
    const QString expanded = FConfig.ExpandedControlText.isEmpty() ? FConfig.CollapsedControlText : FConfig.ExpandedControlText;
    FExpander->setText(Expanded ? expanded : collapsed);
    FExpander->setArrowType(Expanded ? Qt::UpArrow : Qt::DownArrow);
    FExpandedInformation->setVisible(Expanded);
    // When the details sit in the footer holder, the holder is hidden with them so its margins
    // disappear too.
    if (FExpandedInformation->parentWidget() != FPage && FExpandedInformation->parentWidget())
        FExpandedInformation->parentWidget()->setVisible(Expanded);
    // During the first Build, FWidth is still 0. FitWidth then calls FitHeight itself.
    if (FWidth > 0)
        FitHeight();
}

void TBLCustomTaskDialog::PlaceWindow() {
    QWidget* parent = FConfig.Parent;
    QRect area;
    // The window is centred on the parent window's frame only with tdfPositionRelativeToWindow.
    // Otherwise it is centred on the screen's free area.
    if (parent && Contains(FConfig.Flags, TTaskDialogFlag::tdfPositionRelativeToWindow))
        area = parent->window()->frameGeometry();
    else if (const QScreen* current = screen())
        area = current->availableGeometry();
    // With neither a parent area nor a screen, the window keeps its position.
    if (area.isValid())
        move(area.center() - rect().center());
}

bool TBLCustomTaskDialog::Execute() {
    // The result is reset so a closing that clicked no button reads as 0.
    FResultButtonId = 0;
    PlaceWindow();
    // The return value of exec is not used. The answer is read afterwards through ResultButtonId.
    exec();
    return true;
}

void TBLCustomTaskDialog::showEvent(QShowEvent* Event) {
    TBLForm::showEvent(Event);
    // The timer count starts at each show, so the first tick reports the time since the window
    // appeared.
    FTimerStart = std::chrono::steady_clock::now();
    if (FTimer)
        FTimer->start();
    // The callback gets tdnDialogConstructed first, then tdnCreated, once the window is visible.
    Notify(TTaskDialogNotification::tdnDialogConstructed);
    Notify(TTaskDialogNotification::tdnCreated);
    if (!FBarButtons.empty()) {
        // Without a default button the first one has the focus, so Enter presses it.
        QAbstractButton* focus = FBarButtons.front();
        for (QAbstractButton* button : FBarButtons)
            if (auto* push = qobject_cast<QPushButton*>(button); push && push->isDefault())
                focus = button;
        focus->setFocus();
    } else if (!FButtons.empty()) {
        FButtons.front().second->setFocus();
    }
}

void TBLCustomTaskDialog::reject() {
    // QDialog turns a close from the title bar into reject() and keeps the window when that left
    // it open. Closing is Escape: it answers what Escape answers (No in a Yes/No question, not
    // Cancel) or, where Escape does nothing, the window stays.
    if (!FClosing)
        PressEscape();
}

void TBLCustomTaskDialog::PressEscape() {
    // With only Yes and No as common buttons there is no Escape button. Without
    // tdfAllowDialogCancellation, Escape then does nothing.
    if (QAbstractButton* button = EscapeButton())
        button->click();
    else if (Contains(FConfig.Flags, TTaskDialogFlag::tdfAllowDialogCancellation))
        ButtonClicked(CancelResult);
}

void TBLCustomTaskDialog::ButtonClicked(int Id) {
    // A callback answering true keeps the window open, and the result stays unchanged.
    if (Notify(TTaskDialogNotification::tdnButtonClicked, Id))
        return;
    // The result is stored, the timer stopped and tdnDestroyed sent, all before done(Id) ends
    // exec.
    FResultButtonId = Id;
    FClosing = true;
    if (FTimer)
        FTimer->stop();
    Notify(TTaskDialogNotification::tdnDestroyed);
    done(Id);
}

QAbstractButton* TBLCustomTaskDialog::ButtonById(int Id) const {
    // Returns the first button with that id. In the bar, custom buttons come before common ones.
    for (const auto& [id, button] : FButtons)
        if (id == Id)
            return button;
    return nullptr;
}

QAbstractButton* TBLCustomTaskDialog::EscapeButton() const {
    std::vector<const TTaskDialogButtonConfig*> custom;
    for (const TTaskDialogButtonConfig& button : FConfig.Buttons)
        custom.push_back(&button);
    if (!custom.empty()) {
        // Custom ids are tried in this order: 2, then 3, then 7. Custom buttons {6, 7} give button
        // 7.
        for (const int id : {2, 3, 7})
            for (const TTaskDialogButtonConfig* button : custom)
                if (button->Id == id)
                    return ButtonById(id);
        // A single custom button with id 1 is the one Escape presses.
        if (custom.size() == 1 && custom.front()->Id == 1)
            return ButtonById(1);
    }
    // Otherwise only a common Cancel button answers Escape.
    if ((FConfig.CommonButtons & TTaskDialogCommonButton::tdcbCancel) != 0)
        return ButtonById(CancelResult);
    return nullptr;
}

QString TBLCustomTaskDialog::ClipboardText() const {
    const QLatin1String crlf("\r\n");
    QString instruction = QTextDocumentFragment::fromHtml(FMainInstruction->text()).toPlainText();
    // Non-breaking blanks become plain blanks, and each LF becomes CR LF.
    instruction.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QLatin1Char('\n'), crlf);
    QString text = QLatin1String("[Window Title]") + crlf + windowTitle() + crlf + crlf + QLatin1String("[Content]") +
                   crlf + instruction + crlf + crlf;
    // Bar captions follow in brackets without mnemonics, as "[Ja] [Nein] ".
    for (const QAbstractButton* button : FBarButtons)
        text += QLatin1Char('[') + WithoutMnemonic(button->text()) + QLatin1String("] ");
    return text;
}

void TBLCustomTaskDialog::keyPressEvent(QKeyEvent* Event) {
    // Ctrl+C and Ctrl+Insert copy only with exactly the Control modifier. Escape counts only
    // without modifiers.
    if ((Event->key() == Qt::Key_C || Event->key() == Qt::Key_Insert) && Event->modifiers() == Qt::ControlModifier) {
        QApplication::clipboard()->setText(ClipboardText());
        return;
    }
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        PressEscape();
        return;
    }
    TBLForm::keyPressEvent(Event);
}

int TBLCustomTaskDialog::ResultRadioButton() const {
    // Returns the index into FConfig.RadioButtons, not the radio's id.
    for (size_t i = 0; i < FRadioButtons.size(); ++i)
        if (FRadioButtons[i]->isChecked())
            return static_cast<int>(i);
    return 0;
}

bool TBLCustomTaskDialog::VerificationChecked() const { return FVerification->isChecked(); }

void TBLCustomTaskDialog::NavigatePage(TTaskDialogConfig Config) {
    // A new page without a callback keeps the old one, so notifications continue.
    if (!Config.Callback)
        Config.Callback = FConfig.Callback;
    FConfig = std::move(Config);
    Build();
    // tdnNavigated is sent after the new page's widgets exist, so the callback can already address
    // them.
    Notify(TTaskDialogNotification::tdnNavigated);
}

void TBLCustomTaskDialog::ClickButton(int Id) {
    // Going through click() keeps a disabled button ignored. An id with no button goes straight to
    // ButtonClicked, which closes with that id unless the callback objects.
    if (QAbstractButton* button = ButtonById(Id))
        button->click();
    else
        ButtonClicked(Id);
}

void TBLCustomTaskDialog::ClickRadioButton(int Id) {
    // Matched by id through the parallel config list. Each matching radio is clicked and notifies
    // the callback.
    for (size_t i = 0; i < FRadioButtons.size(); ++i)
        if (FConfig.RadioButtons[i].Id == Id)
            FRadioButtons[i]->click();
}

void TBLCustomTaskDialog::ClickVerification(bool Checked, bool Focus) {
    // Changing the state sends tdnVerificationClicked through toggled.
    FVerification->setChecked(Checked);
    if (Focus)
        FVerification->setFocus();
}

void TBLCustomTaskDialog::EnableButton(int Id, bool Enabled) {
    if (QAbstractButton* button = ButtonById(Id))
        button->setEnabled(Enabled);
}

void TBLCustomTaskDialog::EnableRadioButton(int Id, bool Enabled) {
    for (size_t i = 0; i < FRadioButtons.size(); ++i)
        if (FConfig.RadioButtons[i].Id == Id)
            FRadioButtons[i]->setEnabled(Enabled);
}

void TBLCustomTaskDialog::SetProgressBarRange(int Min, int Max) { FProgressBar->setRange(Min, Max); }

void TBLCustomTaskDialog::SetProgressBarPos(int Position) { FProgressBar->setValue(Position); }

void TBLCustomTaskDialog::SetProgressBarState(TTaskDialogProgressState State) {
    // Qt's bar has no error or paused look of its own; the highlight colour says it.
    QPalette bar = palette();
    if (State == TTaskDialogProgressState::tdpsError)
        bar.setColor(QPalette::Highlight, QColor(200, 40, 40));
    else if (State == TTaskDialogProgressState::tdsPaused)
        bar.setColor(QPalette::Highlight, QColor(210, 170, 30));
    FProgressBar->setPalette(bar);
}

void TBLCustomTaskDialog::SetProgressBarMarquee(bool Marquee, int Speed) {
    Q_UNUSED(Speed);  // Qt's busy indicator runs at the style's speed
    if (Marquee)
        FProgressBar->setRange(0, 0);
    else
        FProgressBar->setRange(0, 100);
    FProgressBar->show();
}

void TBLCustomTaskDialog::SetElementText(TTaskDialogElement Element, const QString& Text) {
    switch (Element) {
    case TTaskDialogElement::tdeContent:
        // Each text is also stored in FConfig so a later rebuild by SetFlags keeps it.
        FConfig.Content = Text;
        FContent->setText(LineBreaksAsHtml(Text));
        FContent->setVisible(!Text.isEmpty());
        break;
    case TTaskDialogElement::tdeExpandedInformation:
        FConfig.ExpandedInformation = Text;
        FExpandedInformation->setPlainText(Text);
        // Only the expander's visibility follows the new text. The expanded state is kept.
        FExpander->setVisible(!Text.isEmpty());
        break;
    case TTaskDialogElement::tdeFooter:
        FConfig.Footer = Text;
        FFooter->setText(LineBreaksAsHtml(Text));
        // The footer label's parent is the footer row, so the whole row is shown or hidden.
        FFooter->parentWidget()->setVisible(!Text.isEmpty());
        break;
    case TTaskDialogElement::tdeMainInstruction:
        FConfig.MainInstruction = Text;
        FMainInstruction->setText(LineBreaksAsHtml(InstructionHtml(Text)));
        FMainInstruction->setVisible(!Text.isEmpty());
        break;
    }
    // Only the height is refitted. The width chosen by FitWidth stays.
    FitHeight();
}

void TBLCustomTaskDialog::SetButtonElevationRequiredState(int Id, bool Required) {
    // Command links are left without the shield. Push buttons get it or lose all icons.
    if (QAbstractButton* button = ButtonById(Id); button && !qobject_cast<QCommandLinkButton*>(button))
        button->setIcon(Required ? StandardIcon(TTaskDialogIcon::tdiShield) : QIcon());
}

void TBLCustomTaskDialog::UpdateIcon(bool Footer, TTaskDialogIcon Icon) {
    QLabel* label = Footer ? FFooterIcon : FMainIcon;
    if (Footer)
        FConfig.FooterIcon = Icon;
    else
        FConfig.MainIcon = Icon;
    const QIcon icon = StandardIcon(Icon);
    // The pixmap takes the label's fixed width, which FitWidth's DPI scaling set in Build.
    label->setPixmap(icon.pixmap(label->width(), label->width()));
    label->setVisible(!icon.isNull());
}

void TBLCustomTaskDialog::SetFlags(TTaskDialogFlags Flags) {
    FConfig.Flags = Flags;
    // Flags change the structure of the window, so the whole page is rebuilt from the updated
    // configuration.
    Build();
}
