// KVT.Edge.FindBar.h: the find bar of the browser control (Ctrl+F): search text, "3 of 12",
// previous and next hit, close. It hangs over the top right corner of the page, as in browsers, and
// searches the page of the view it is given; the engine highlights the hits. A child widget of the
// control, which places it and hands it each new view. GUI thread; nothing raised.
#pragma once
#include <QFrame>
#include <QPointer>
#include <QRect>

class QLabel;
class QLineEdit;
class QToolButton;
class QWebEngineView;

class TFindBar : public QFrame {
    Q_OBJECT
public:
    explicit TFindBar(QWidget* Parent);

    // The view whose page is searched; none: the bar does nothing.
    void SetView(QWebEngineView* View);
    // Lays the bar over the top right corner of Client.
    void Place(const QRect& Client);

    // Opened on the page's current search (the last search is highlighted again when it reopens).
    void Open();
    // A step to the next or previous hit; opens the bar when it is closed or empty.
    void FindAgain(bool Backward);
    // Clears the highlight; the focus goes back to the page if the bar had it.
    void Close();
    // No search result to show (nothing searched yet, or a new page).
    void ClearHits();

private:
    // Texts in the current display language; called whenever the bar opens.
    void TranslateTexts();
    void Find(const QString& Text, bool Backward);
    // Active is 1-based; 0 hits of a text that is not empty reads "no hits" in a reddish field.
    void ShowHits(int Active, int Count);

    QPointer<QWebEngineView> FView;
    QLineEdit* FEdit = nullptr;
    QLabel* FHits = nullptr;
    QToolButton* FPrevious = nullptr;
    QToolButton* FNext = nullptr;
    QToolButton* FClose = nullptr;
};
