/*
 * Builds the window for a page's new-window request: a margin-free layout around one view, whose
 * page is a popup TEdgePage owned by that view. The window's title follows the page's title, and
 * the window closes when the page asks.
 */
#include "browser/KVT.Edge.Popup.h"

#include <QVBoxLayout>
#include <QWebEngineView>

#include "browser/KVT.Edge.Page.h"

namespace {

// The size of a popup whose page named none.
constexpr QSize DefaultPopupSize(900, 650);

}  // namespace

TEdgePopup::TEdgePopup(QWebEngineProfile* Profile, QObject* Host, const QRect& RequestedGeometry)
    : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("EdgePopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QWebEngineView(this);
    FPage = new TEdgePage(Profile, Host, true, view);
    view->setPage(FPage);
    layout->addWidget(view);
    connect(FPage, &QWebEnginePage::titleChanged, this, &QWidget::setWindowTitle);
    connect(FPage, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    // A requested width or height of zero falls back to 900x650; only the requested size is used,
    // not the position.
    resize(RequestedGeometry.width() > 0 && RequestedGeometry.height() > 0 ? RequestedGeometry.size()
                                                                          : DefaultPopupSize);
}
