/*
 * Embeds a plug-in's widget in a TDLLPanel and passes focus, Enter, idle time and size changes
 * between the host form and the plug-in. Messages travel as TDLLPanelEvent: the panel's event()
 * diverts the five message types to DLLMessage, and the host reaches the plug-in by posting or
 * sending to DLLWindow(), the panel's first direct child. Tab keys go through
 * TBLFormWithDLLSupport::focusNextPrevChild, which first lets the plug-in move within itself, then
 * asks FindNextControl for the next host tab stop outside any panel. Landing on a panel by Tab
 * makes focusInEvent ask the plug-in for its first or last control through FocusDLLWindow, and
 * FLastActDLLWnd keeps that control for when the window is activated again.
 */
#include "forms/BLDllPanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include "errors/_LanguageDLL.h"

namespace {

// The range test needs the message numbers to be consecutive, from dpmCallBack up to
// dpmDefaultButton; a number outside 1258..1262 would go to QFrame::event instead of DLLMessage.
bool IsDLLPanelEvent(const QEvent* Event) {
    const int type = Event->type();
    return type >= QEvent::User + static_cast<int>(TDLLPanelMessage::dpmCallBack) &&
           type <= QEvent::User + static_cast<int>(TDLLPanelMessage::dpmDefaultButton);
}

// The DLL panel Widget lies in (the panel itself not counted); null when none.
TDLLPanel* EnclosingDLLPanel(const QWidget* Widget, const QWidget* Form) {
    // The walk starts at the parent, so a panel given as Widget does not lie in itself, and
    // FindNextControl can still return a panel as a tab stop.
    for (QWidget* parent = Widget->parentWidget(); parent && parent != Form; parent = parent->parentWidget()) {
        if (auto* panel = qobject_cast<TDLLPanel*>(parent))
            return panel;
    }
    return nullptr;
}

// A widget counts only if its focus policy includes Tab focus, it is enabled and it would be
// visible with Form shown.
bool IsTabStop(const QWidget* Widget, const QWidget* Form) {
    return (Widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && Widget->isEnabled() &&
           Widget->isVisibleTo(Form);
}

Qt::FocusReason TabReason(bool GoForward) { return GoForward ? Qt::TabFocusReason : Qt::BacktabFocusReason; }

}  // namespace

// ---- TDLLPanelEvent ----------------------------------------------------------------------------------

TDLLPanelEvent::TDLLPanelEvent(TDLLPanelMessage Message, qintptr WParam, qintptr LParam)
    : QEvent(EventType(Message)), FMessage(Message), FWParam(WParam), FLParam(LParam) {}

QEvent::Type TDLLPanelEvent::EventType(TDLLPanelMessage Message) {
    return static_cast<QEvent::Type>(QEvent::User + static_cast<int>(Message));
}

// Each dimension keeps only its low 16 bits: 300 by 200 packs to 300 | 200 << 16 = 13107500, which
// DLLMessage unpacks to 300 and 200 again.
qintptr TDLLPanelEvent::PackSize(int Width, int Height) {
    return static_cast<qintptr>((Width & 0xFFFF) | ((Height & 0xFFFF) << 16));
}

// ---- TDLLPanel -----------------------------------------------------------------------------------------

TDLLPanel::TDLLPanel(QWidget* AOwner) : QFrame(AOwner) {
    // Tab focus lets the tab chain stop on the panel itself, and focusInEvent then passes the
    // focus on into the plug-in.
    setFocusPolicy(Qt::TabFocus);
    setFrameShape(QFrame::NoFrame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(TranslateText(QStringLiteral("!!Zusatzmodul")));
    setAccessibleDescription(TranslateText(QStringLiteral("!!Anzeige eines Zusatzmoduls")));
}

// An empty name with direct children only gives the first widget the panel holds directly,
// whatever its name.
QWidget* TDLLPanel::DLLWindow() const { return findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly); }

void TDLLPanel::SendOnDefaultBtnClick() {
    // The event is allocated on the heap because Qt's queue takes ownership of it and delivers it
    // later.
    if (QWidget* child = DLLWindow())
        QCoreApplication::postEvent(child, new TDLLPanelEvent(TDLLPanelMessage::dpmDefaultButton, 0, 0));
}

void TDLLPanel::SendOnIdleDLL(bool& Done) {
    if (QWidget* child = DLLWindow()) {
        // Sent synchronously from the stack; the plug-in may rewrite WParam, but that answer is
        // never copied back into Done.
        TDLLPanelEvent idle(TDLLPanelMessage::dpmIdle, Done ? 1 : 0, 0);
        QCoreApplication::sendEvent(child, &idle);
    }
}

bool TDLLPanel::event(QEvent* Event) {
    if (!IsDLLPanelEvent(Event))
        return QFrame::event(Event);
    DLLMessage(static_cast<TDLLPanelEvent*>(Event));
    // Returning true marks the message as handled, so QFrame never sees these event types.
    return true;
}

// What the plug-in's widget sends or posts to its panel.
void TDLLPanel::DLLMessage(TDLLPanelEvent* Event) {
    using enum TDLLPanelMessage;
    // Null when the panel sits in another kind of window; focus and default-button messages are
    // then ignored.
    auto* form = qobject_cast<TBLFormWithDLLSupport*>(window());
    switch (Event->Message()) {
        case dpmCallBack:
            if (FOnCallBack)
                FOnCallBack(Event->WParam(), Event->LParam());
            break;
        // A plug-in that sends this synchronously reads the next host control from Result after
        // sendEvent returns; a clear DLLFocusBackwards bit means forward, and null means only
        // wrapping would find one.
        case dpmFocus:
            if (form)
                Event->SetResult(form->NextHostControl(this, (Event->WParam() & DLLFocusBackwards) == 0));
            break;
        case dpmIdle: {
            // Qt shows the plug-in widgets' tool tips itself: no application hint to update here.
            bool done = Event->WParam() != 0;
            if (FOnPanelOnIdle)
                FOnPanelOnIdle(done);
            // The handler's Done is written back into WParam so that a synchronous sender can read
            // it.
            Event->SetWParam(done ? 1 : 0);
            break;
        }
        case dpmResize:
            // The panel is moved to 0,0 of its parent as well as resized to the unpacked width and
            // height.
            setGeometry(0, 0, Event->LParam() & 0xFFFF, (Event->LParam() >> 16) & 0xFFFF);
            break;
        case dpmDefaultButton:
            if (form)
                form->ClickDefaultButton();
            break;
    }
}

void TDLLPanel::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    if (QWidget* child = DLLWindow()) {
        const QSize client = contentsRect().size();
        QCoreApplication::postEvent(child, new TDLLPanelEvent(TDLLPanelMessage::dpmResize, 0,
                                                              TDLLPanelEvent::PackSize(client.width(), client.height())));
    }
}

// Tabbing onto the panel leads on into the plug-in: its first (Shift+Tab: last) control.
void TDLLPanel::focusInEvent(QFocusEvent* Event) {
    QFrame::focusInEvent(Event);
    // Mouse clicks, window activation and calls to setFocus leave the focus on the panel itself.
    if (Event->reason() != Qt::TabFocusReason && Event->reason() != Qt::BacktabFocusReason)
        return;
    if (auto* form = qobject_cast<TBLFormWithDLLSupport*>(window()))
        form->FocusDLLWindow(this, Event->reason() == Qt::BacktabFocusReason ? DLLFocusBackwards : 0);
}

// ---- TBLFormWithDLLSupport -----------------------------------------------------------------------------

TBLFormWithDLLSupport::TBLFormWithDLLSupport(QWidget* AOwner) : TBLForm(AOwner) {}

QWidget* TBLFormWithDLLSupport::FindNextControl(QWidget* Current, bool GoForward) const {
    // A start inside a plug-in is replaced by its panel, so the walk goes on after the panel, not
    // through the plug-in's widgets.
    const QWidget* start = Current ? Current : this;
    if (TDLLPanel* panel = EnclosingDLLPanel(start, this))
        start = panel;
    const QWidget* widget = start;
    while (true) {
        widget = GoForward ? widget->nextInFocusChain() : widget->previousInFocusChain();
        // The chain is a ring through the form: reaching it again means wrapping around.
        if (widget == this || widget == start)
            return nullptr;
        if (IsTabStop(widget, this) && !EnclosingDLLPanel(widget, this))
            return const_cast<QWidget*>(widget);
    }
}

TDLLPanel* TBLFormWithDLLSupport::FocusedDLLPanel() const {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != this)
        return nullptr;
    if (auto* panel = qobject_cast<TDLLPanel*>(focus))
        return panel;
    return EnclosingDLLPanel(focus, this);
}

QWidget* TBLFormWithDLLSupport::NextHostControl(TDLLPanel* Panel, bool GoForward) {
    QWidget* next = FindNextControl(Panel, GoForward);
    // With no host control ahead, the form's focus widget also loses the focus before null is
    // returned.
    if (!next) {
        if (QWidget* focus = focusWidget())
            focus->clearFocus();
    }
    return next;
}

bool TBLFormWithDLLSupport::ClickDefaultButton() {
    for (QWidget* widget = nextInFocusChain(); widget != this; widget = widget->nextInFocusChain()) {
        auto* button = qobject_cast<QPushButton*>(widget);
        // A default button that already has the focus is passed over.
        if (button && button->isDefault() && button->isVisibleTo(this) && !button->hasFocus()) {
            button->click();
            return true;
        }
    }
    return false;
}

bool TBLFormWithDLLSupport::FocusDLLWindow(TDLLPanel* Panel, int WParam) {
    QWidget* child = Panel->DLLWindow();
    if (!child)
        return false;
    TDLLPanelEvent request(TDLLPanelMessage::dpmFocus, WParam, 0);
    QCoreApplication::sendEvent(child, &request);
    QWidget* target = request.Result();
    // The answer is refused unless it is the plug-in's widget or lies inside it and is a tab stop.
    if (!target || !(target == child || child->isAncestorOf(target)) || !IsTabStop(target, this))
        return false;
    target->setFocus(TabReason((WParam & DLLFocusBackwards) == 0));
    // Kept for changeEvent, which focuses it again when the window is reactivated.
    FLastActDLLWnd = target;
    return true;
}

// Qt passes no Tab with Alt or Ctrl held down to here, as dialog keys are dropped then.
bool TBLFormWithDLLSupport::focusNextPrevChild(bool Next) {
    TDLLPanel* panel = FocusedDLLPanel();
    if (panel) {
        // The plug-in first gets the chance to move within itself (DLLFocusContinue); only when it
        // names no widget does the host step on.
        if (FocusDLLWindow(panel, DLLFocusContinue | (Next ? 0 : DLLFocusBackwards)))
            return true;
        FLastActDLLWnd = nullptr;
        // OtherFocusReason keeps focusInEvent from asking the plug-in again, and the panel becomes
        // the start for FindNextControl.
        panel->setFocus(Qt::OtherFocusReason);
    }
    QWidget* next = FindNextControl(panel ? panel : focusWidget(), Next);
    if (next)
        next->setFocus(TabReason(Next));
    // If the focus is still on the same panel, no host control was found, so the plug-in is asked
    // again, without Continue, for its first (backwards: last) control.
    if (panel && FocusedDLLPanel() == panel)
        FocusDLLWindow(panel, Next ? 0 : DLLFocusBackwards);
    // Always true, so QDialog's own tab handling never runs, even when the focus did not move.
    return true;
}

void TBLFormWithDLLSupport::keyPressEvent(QKeyEvent* Event) {
    const bool isReturn = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    // Enter without Alt inside a plug-in goes only to the plug-in's default button; TBLForm and
    // QDialog never see it.
    if (isReturn && !(Event->modifiers() & Qt::AltModifier)) {
        if (TDLLPanel* panel = FocusedDLLPanel()) {
            panel->SendOnDefaultBtnClick();
            return;
        }
    }
    TBLForm::keyPressEvent(Event);
}

void TBLFormWithDLLSupport::changeEvent(QEvent* Event) {
    TBLForm::changeEvent(Event);
    // The QPointer turns null once the remembered widget is destroyed, so this test also skips a
    // deleted widget.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow() && FLastActDLLWnd)
        FLastActDLLWnd->setFocus(Qt::ActiveWindowFocusReason);
}
