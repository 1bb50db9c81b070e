// KVT.Edge.Zoom.h: the zoom steps of a browser's zoom keys (Ctrl+plus, Ctrl+minus, Ctrl+0) and of
// Ctrl+wheel. The engine zooms by Ctrl+wheel on its own, unannounced and whatever the host allows;
// TWheelZoom takes that wheel away from it and turns it into steps for the browser control, which
// owns one. GUI thread; nothing raised.
#pragma once
#include <QObject>
#include <QPointer>

class QWidget;

// The zoom factor one step from Current: Direction 1 up, -1 down (Current when there is no further
// step), 0 back to 100 %.
double ZoomStepFrom(double Current, int Direction);

class TWheelZoom : public QObject {
    Q_OBJECT
public:
    explicit TWheelZoom(QObject* AOwner) : QObject(AOwner) {}

    // Watches View's children, those it gets later included, since the engine replaces the widget
    // that gets the input. One view at a time.
    void Watch(QWidget* View);

signals:
    // 1 or -1 for each notch of Ctrl+wheel turned over the view.
    void Step(int Direction);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QPointer<QWidget> FView;
    int FWheelZoomDelta = 0;  // Ctrl+wheel turns not yet worth a zoom step
};
