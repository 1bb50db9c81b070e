/*
 * Picks the next zoom factor from a fixed table, and turns Ctrl+wheel over a watched view's direct
 * children into whole zoom steps. After Watch, the filter attaches itself to each child the view
 * gains, and it swallows every Ctrl+wheel event on those children.
 */
#include "browser/KVT.Edge.Zoom.h"

#include <QChildEvent>
#include <QWheelEvent>
#include <QWidget>

namespace {

// The zoom steps of browsers' zoom keys.
constexpr double ZoomLevels[] = {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                 1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};

// What one notch of a mouse wheel turns (touchpads send fractions of it).
constexpr int WheelNotch = 120;

}  // namespace

double ZoomStepFrom(double Current, int Direction) {
    if (Direction == 0)
        return 1.0;
    double next = Current;
    // Upward takes the first level above Current: 1.05 gives 1.1, and 5.0 finds none, so it stays
    // 5.0.
    if (Direction > 0) {
        for (double level : ZoomLevels)
            if (level > Current + 0.001)
                return level;
    } else {
        // Downward keeps the last, and largest, level below Current: 1.05 gives 1.0, and 0.25
        // stays 0.25.
        for (double level : ZoomLevels)
            if (level < Current - 0.001)
                next = level;
    }
    return next;
}

void TWheelZoom::Watch(QWidget* View) {
    FView = View;
    View->installEventFilter(this);
    for (QObject* child : View->children())
        child->installEventFilter(this);
}

bool TWheelZoom::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FView && Event->type() == QEvent::ChildAdded)
        static_cast<QChildEvent*>(Event)->child()->installEventFilter(this);
    if (Event->type() != QEvent::Wheel || FView == nullptr || Watched->parent() != FView)
        return QObject::eventFilter(Watched, Event);
    const auto* wheel = static_cast<QWheelEvent*>(Event);
    if (!wheel->modifiers().testFlag(Qt::ControlModifier))
        return false;
    // Touchpad fractions add up: deltas of 50, 50 and 50 give one step up and leave 30.
    FWheelZoomDelta += wheel->angleDelta().y();
    while (qAbs(FWheelZoomDelta) >= WheelNotch) {
        const int direction = FWheelZoomDelta > 0 ? 1 : -1;
        FWheelZoomDelta -= direction * WheelNotch;
        emit Step(direction);
    }
    return true;
}
