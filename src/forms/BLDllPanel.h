// BLDllPanel.h: panels that hold a plug-in's own widget (the stand-in for a plug-in library's child
// window) and the form that leads the keyboard into and out of them. Host and plug-in talk through
// TDLLPanelEvent, posted or sent to the panel's first child widget or to the panel itself; the event
// types are QEvent::User plus the message numbers below. GUI thread only; nothing here raises.
#pragma once
#include <QEvent>
#include <QFrame>
#include <QPointer>
#include <functional>

#include "forms/BLForms.h"

enum class TDLLPanelMessage : int {
    dpmCallBack = 1258,       // child -> panel: raises OnCallBack(WParam, LParam)
    dpmFocus = 1259,          // either way: which widget gets the focus next
    dpmIdle = 1260,           // either way: idle time; WParam carries Done
    dpmResize = 1261,         // panel -> child: new client size; child -> panel: set the panel's size
    dpmDefaultButton = 1262,  // panel -> child: press your default button; child -> panel: press the form's
};

// WParam bits of dpmFocus sent to the child.
constexpr int DLLFocusBackwards = 1;
constexpr int DLLFocusContinue = 2;

class TDLLPanelEvent : public QEvent {
public:
    TDLLPanelEvent(TDLLPanelMessage Message, qintptr WParam, qintptr LParam);

    static QEvent::Type EventType(TDLLPanelMessage Message);
    TDLLPanelMessage Message() const { return FMessage; }
    qintptr WParam() const { return FWParam; }
    void SetWParam(qintptr Value) { FWParam = Value; }
    qintptr LParam() const { return FLParam; }
    // The answer of a sent event (the widget to focus for dpmFocus); null for none.
    QWidget* Result() const { return FResult; }
    void SetResult(QWidget* Value) { FResult = Value; }

    // Width in the low and height in the high 16 bits, as dpmResize carries a size.
    static qintptr PackSize(int Width, int Height);

private:
    TDLLPanelMessage FMessage;
    qintptr FWParam;
    qintptr FLParam;
    QWidget* FResult = nullptr;
};

class TDLLPanel : public QFrame {
    Q_OBJECT
public:
    using TCallBackEvent = std::function<void(qintptr WParam, qintptr LParam)>;
    using TPanelOnIdleEvent = std::function<void(bool& Done)>;

    explicit TDLLPanel(QWidget* AOwner = nullptr);

    // The plug-in's widget: the panel's first child widget; null while there is none.
    QWidget* DLLWindow() const;
    // Asks the plug-in to press its default button (posted).
    void SendOnDefaultBtnClick();
    // Gives the plug-in idle time; Done itself stays as it is.
    void SendOnIdleDLL(bool& Done);

    void SetOnCallBack(TCallBackEvent Value) { FOnCallBack = std::move(Value); }
    void SetOnPanelOnIdle(TPanelOnIdleEvent Value) { FOnPanelOnIdle = std::move(Value); }

protected:
    bool event(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;

private:
    void DLLMessage(TDLLPanelEvent* Event);

    TCallBackEvent FOnCallBack;
    TPanelOnIdleEvent FOnPanelOnIdle;
};

class TBLFormWithDLLSupport : public TBLForm {
    Q_OBJECT
public:
    explicit TBLFormWithDLLSupport(QWidget* AOwner = nullptr);

    // The next (GoForward false: previous) tab stop of the form after Current, skipping what lies
    // inside DLL panels; null when only wrapping around the tab order would find one.
    QWidget* FindNextControl(QWidget* Current, bool GoForward) const;
    // The DLL panel holding the keyboard focus; null when the focus lies elsewhere.
    TDLLPanel* FocusedDLLPanel() const;
    // The host's answer to a plug-in asking for the next host control.
    QWidget* NextHostControl(TDLLPanel* Panel, bool GoForward);
    // Clicks the first visible, unfocused default push button in tab order; false when there is none.
    bool ClickDefaultButton();
    // Sends the plug-in of Panel the focus request WParam (DLLFocus* bits) and focuses its answer when
    // that is one of its own tab stops; false when it named none.
    bool FocusDLLWindow(TDLLPanel* Panel, int WParam);

protected:
    bool focusNextPrevChild(bool Next) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    QPointer<QWidget> FLastActDLLWnd;  // the widget inside a DLL panel that last had the focus
};
