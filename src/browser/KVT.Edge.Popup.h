// KVT.Edge.Popup.h: the window the browser control opens for a page's new-window request when its
// host leaves the request to it: a plain top-level window showing the new document, titled after it
// and closed when the page asks. It shares the control's profile, so the control keeps a list of its
// popups and closes them with its view, before the profile goes. GUI thread; nothing raised.
#pragma once
#include <QRect>
#include <QWidget>

class QWebEngineProfile;
class TEdgePage;

class TEdgePopup : public QWidget {
    Q_OBJECT
public:
    // A top-level window that deletes itself when closed; RequestedGeometry gives its size, when the
    // page asked for one. Host is the control (see TEdgePage).
    TEdgePopup(QWebEngineProfile* Profile, QObject* Host, const QRect& RequestedGeometry);

    TEdgePage* Page() const { return FPage; }

private:
    TEdgePage* FPage = nullptr;  // lives in the window's view
};
