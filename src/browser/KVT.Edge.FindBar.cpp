/*
 * Builds the find bar: a line edit, a hit label, and previous, next and close buttons in one row.
 * Each edit of the text searches forward at once, while Return and the buttons step through hits
 * via FindAgain; Close and Escape hide the bar and clear the highlight. Results come back
 * asynchronously from the page through findTextFinished, connected in SetView, and ShowHits turns
 * them into the count and a reddish field when nothing matched. Until SetView gives a view, Open,
 * FindAgain and Find return at once.
 */
#include "browser/KVT.Edge.FindBar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "errors/_LanguageDLL.h"

TFindBar::TFindBar(QWidget* Parent) : QFrame(Parent) {
    setObjectName(QStringLiteral("FindBar"));
    // Hangs from the top edge of the page like a tab, apart from the page's own colours.
    setStyleSheet(QStringLiteral("#FindBar { background: #f3f3f3; border: 1px solid #a8a8a8; border-top: none;"
                                 " border-bottom-left-radius: 5px; border-bottom-right-radius: 5px; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 4, 4);
    layout->setSpacing(4);
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("FindText"));
    FEdit->setMinimumWidth(180);
    FEdit->setClearButtonEnabled(true);
    FHits = new QLabel(this);
    FHits->setObjectName(QStringLiteral("FindHits"));
    // Wide enough for three-digit counts, so the label does not change width as the counts grow.
    FHits->setMinimumWidth(FHits->fontMetrics().horizontalAdvance(QStringLiteral("888 / 888 ")));
    FHits->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const auto button = [this](const QString& Name, QStyle::StandardPixmap Fallback, const QString& Icon) {
        auto* b = new QToolButton(this);
        b->setObjectName(Name);
        b->setAutoRaise(true);
        // The theme icon by name, else the style's standard pixmap.
        b->setIcon(QIcon::fromTheme(Icon, style()->standardIcon(Fallback)));
        return b;
    };
    FPrevious = button(QStringLiteral("FindPrevious"), QStyle::SP_ArrowUp, QStringLiteral("go-up"));
    FNext = button(QStringLiteral("FindNext"), QStyle::SP_ArrowDown, QStringLiteral("go-down"));
    FClose = button(QStringLiteral("FindClose"), QStyle::SP_TitleBarCloseButton, QStringLiteral("window-close"));
    layout->addWidget(FEdit, 1);
    layout->addWidget(FHits);
    layout->addWidget(FPrevious);
    layout->addWidget(FNext);
    layout->addWidget(FClose);
    TranslateTexts();
    hide();
    // textEdited fires only on the user's typing, not on setText, so only typing starts a search.
    connect(FEdit, &QLineEdit::textEdited, this, [this](const QString& Text) { Find(Text, false); });
    connect(FEdit, &QLineEdit::returnPressed, this, [this] { FindAgain(false); });
    connect(FNext, &QToolButton::clicked, this, [this] { FindAgain(false); });
    connect(FPrevious, &QToolButton::clicked, this, [this] { FindAgain(true); });
    connect(FClose, &QToolButton::clicked, this, &TFindBar::Close);
    // Escape belongs to the page unless the find bar has the focus.
    auto* closeFind = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape fires only while the focus is inside the bar; elsewhere the page gets it.
    closeFind->setContext(Qt::WidgetWithChildrenShortcut);
    connect(closeFind, &QShortcut::activated, this, &TFindBar::Close);
}

void TFindBar::SetView(QWebEngineView* View) {
    FView = View;
    connect(View->page(), &QWebEnginePage::findTextFinished, this, [this](const QWebEngineFindTextResult& Result) {
        ShowHits(Result.activeMatch(), Result.numberOfMatches());
    });
}

void TFindBar::Place(const QRect& Client) {
    const QSize find = sizeHint();
    // Between 420 and the client width, 16 pixels from the right edge: a 1000 wide client and a
    // 300 wide hint give width 420 at x 564; a 300 wide client gives width 300 at x 0.
    const int findWidth = qMin(qMax(find.width(), 420), Client.width());
    setGeometry(qMax(0, Client.width() - findWidth - 16), 0, findWidth, find.height());
}

void TFindBar::TranslateTexts() {
    FEdit->setPlaceholderText(Translate(QStringLiteral("!!Auf der Seite suchen")));
    FEdit->setAccessibleName(FEdit->placeholderText());
    FHits->setAccessibleName(Translate(QStringLiteral("!!Treffer")));
    FPrevious->setToolTip(Translate(QStringLiteral("!!Vorheriger Treffer (Umschalt+F3)")));
    FNext->setToolTip(Translate(QStringLiteral("!!Nächster Treffer (F3)")));
    FClose->setToolTip(Translate(QStringLiteral("!!Suche schließen (Esc)")));
    for (QToolButton* b : {FPrevious, FNext, FClose})
        b->setAccessibleName(b->toolTip());
}

void TFindBar::Open() {
    if (FView == nullptr)
        return;
    // Read before show(), which makes the bar visible and would hide the difference.
    const bool opening = isHidden();
    TranslateTexts();
    show();
    Place(parentWidget()->rect());
    raise();
    FEdit->setFocus(Qt::ShortcutFocusReason);
    // Selected so that typing replaces the previous search.
    FEdit->selectAll();
    // Reopened: the last search is highlighted again.
    if (opening && !FEdit->text().isEmpty())
        Find(FEdit->text(), false);
}

void TFindBar::FindAgain(bool Backward) {
    if (FView == nullptr)
        return;
    // A step with the bar hidden or its text empty opens the bar instead of searching.
    if (isHidden() || FEdit->text().isEmpty()) {
        Open();
        return;
    }
    Find(FEdit->text(), Backward);
}

void TFindBar::Close() {
    if (isHidden())
        return;
    // Taken before hide(), which moves the focus out of the bar.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    ClearHits();
    if (FView != nullptr) {
        FView->page()->findText(QString());  // clears the highlight
        if (hadFocus)
            FView->setFocus(Qt::OtherFocusReason);
    }
}

void TFindBar::ClearHits() {
    FHits->clear();
    FEdit->setStyleSheet(QString());
}

void TFindBar::Find(const QString& Text, bool Backward) {
    if (FView == nullptr)
        return;
    // Cleared at once; ShowHits also leaves the count blank when the text is empty.
    if (Text.isEmpty())
        ClearHits();
    FView->page()->findText(Text, Backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
}

void TFindBar::ShowHits(int Active, int Count) {
    const bool none = Count == 0 && !FEdit->text().isEmpty();
    if (Count > 0) {
        QString text = Translate(QStringLiteral("!!%d von %d"));
        // The first placeholder takes Active, the next Count: Active 3 and Count 12 fill them in
        // that order.
        text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(Active));
        text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(Count));
        FHits->setText(text);
    } else {
        FHits->setText(none ? Translate(QStringLiteral("!!Keine Treffer")) : QString());
    }
    // Any count above zero, or an empty text, drops the reddish style again.
    FEdit->setStyleSheet(none ? QStringLiteral("QLineEdit { background: #fde0e0; }") : QString());
}
