/*
 * Tests how a plug-in's window is hosted inside a TDLLPanel on a TBLFormWithDLLSupport form, with
 * TFakePlugin playing the library's window. Panel and plug-in talk through TDLLPanelEvent messages
 * that carry a message kind, WParam and LParam. These cover focus requests, which the plug-in
 * answers through SetResult, resize notices with a packed size, default-button requests in both
 * directions, and callback and idle messages that reach handlers set on the panel. The fake
 * plug-in logs every panel message it gets, so tests can wait for posted ones.
 */
#include "forms/BLDllPanel.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

// Plays a plug-in library's child window: two edits of its own, answering the panel's focus requests
// and recording what the panel posts or sends.
class TFakePlugin : public QWidget {
public:
    explicit TFakePlugin(QWidget* Parent) : QWidget(Parent) {
        auto* layout = new QVBoxLayout(this);
        First = new QLineEdit(this);
        Second = new QLineEdit(this);
        layout->addWidget(First);
        layout->addWidget(Second);
    }
    QLineEdit* First;
    QLineEdit* Second;
    std::vector<std::pair<TDLLPanelMessage, qintptr>> Received;  // message and LParam

protected:
    // Every event type from dpmCallBack's to dpmDefaultButton's is taken as a panel message, which
    // relies on those types being contiguous, and all of them are consumed by returning true. A
    // focus request without DLLFocusContinue means focus is entering: Second when going backwards,
    // else First. With Continue, focus moves within the plug-in if it can. Leaving no result, as
    // for a forward Tab from Second, lets the host move focus out of the panel.
    bool event(QEvent* Event) override {
        if (Event->type() < TDLLPanelEvent::EventType(TDLLPanelMessage::dpmCallBack) ||
            Event->type() > TDLLPanelEvent::EventType(TDLLPanelMessage::dpmDefaultButton))
            return QWidget::event(Event);
        auto* message = static_cast<TDLLPanelEvent*>(Event);
        Received.emplace_back(message->Message(), message->LParam());
        if (message->Message() == TDLLPanelMessage::dpmFocus) {
            const bool backwards = message->WParam() & DLLFocusBackwards;
            if (!(message->WParam() & DLLFocusContinue))
                message->SetResult(backwards ? Second : First);
            else if (!backwards && First->hasFocus())
                message->SetResult(Second);
            else if (backwards && Second->hasFocus())
                message->SetResult(First);
        }
        return true;
    }
};

// An edit before the panel, the plug-in's panel, an OK button (default) after it.
class TPluginForm : public TBLFormWithDLLSupport {
public:
    // Before, Panel and Ok are created, and so tab-ordered, in that order; the plug-in sits inside
    // the panel through the panel's own layout.
    TPluginForm() {
        auto* layout = new QVBoxLayout(this);
        Before = new QLineEdit(this);
        Panel = new TDLLPanel(this);
        Plugin = new TFakePlugin(Panel);
        (new QVBoxLayout(Panel))->addWidget(Plugin);
        Ok = new QPushButton(QStringLiteral("OK"), this);
        Ok->setDefault(true);
        layout->addWidget(Before);
        layout->addWidget(Panel);
        layout->addWidget(Ok);
        resize(300, 220);
    }
    QLineEdit* Before;
    TDLLPanel* Panel;
    TFakePlugin* Plugin;
    QPushButton* Ok;
};

// Focus checks need an active window, so this waits for activation. A failed ASSERT returns only
// from this helper, not from the calling test.
void ShowActive(QWidget& Form) {
    Form.show();
    Form.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return Form.isActiveWindow(); }));
}

// Sends only a key press, synchronously, to whatever holds focus, so the key handling has run when
// the call returns.
void PressKey(int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QKeyEvent press(QEvent::KeyPress, Key, Modifiers);
    QApplication::sendEvent(focus, &press);
}

}  // namespace

TEST(TBLFormWithDLLSupport, TabLeadsThroughThePluginAndDoesNotWrap) {
    TPluginForm form;
    ShowActive(form);
    struct TRow {
        const char* Name;
        QWidget* Start;
        bool Backwards;
        QWidget* Expected;
    };
    // Each row starts from a focused control and presses Tab or Shift+Tab once. The panel is one
    // stop, and its inside is walked by the plug-in's focus answers.
    const TRow rows[] = {
        {"into the panel", form.Before, false, form.Plugin->First},
        {"inside the plug-in", form.Plugin->First, false, form.Plugin->Second},
        {"out of the panel", form.Plugin->Second, false, form.Ok},
        // Wrapping to the first control would leave the plug-in's focus bookkeeping behind.
        {"last control stays", form.Ok, false, form.Ok},
        {"back into the panel", form.Ok, true, form.Plugin->Second},
        {"back inside the plug-in", form.Plugin->Second, true, form.Plugin->First},
        {"back out of the panel", form.Plugin->First, true, form.Before},
        {"first control stays", form.Before, true, form.Before},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        row.Start->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(row.Start->hasFocus());
        PressKey(Qt::Key_Tab, row.Backwards ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(QApplication::focusWidget(), row.Expected);
    }
}

TEST(TBLFormWithDLLSupport, FindNextControlRefusesToWrap) {
    TPluginForm form;
    // This works on an unshown form. After Before, the next stop is the panel itself, the
    // plug-in's children are skipped, and either end gives nullptr instead of wrapping.
    EXPECT_EQ(form.FindNextControl(form.Before, true), form.Panel);
    EXPECT_EQ(form.FindNextControl(form.Plugin->First, true), form.Ok) << "the plug-in's own controls are skipped";
    EXPECT_EQ(form.FindNextControl(form.Ok, true), nullptr);
    EXPECT_EQ(form.FindNextControl(form.Before, false), nullptr);
}

TEST(TDLLPanel, ResizeIsPostedToThePluginAndThePluginCanSizeThePanel) {
    TPluginForm form;
    ShowActive(form);
    // Clearing drops the messages from showing the form, so only the new size can satisfy the
    // wait. The notice is posted, hence WaitFor.
    form.Plugin->Received.clear();
    form.resize(400, 300);
    const QSize client = form.Panel->contentsRect().size();
    const qintptr packed = TDLLPanelEvent::PackSize(client.width(), client.height());
    ASSERT_TRUE(WaitFor([&] {
        return std::find(form.Plugin->Received.begin(), form.Plugin->Received.end(),
                         std::pair{TDLLPanelMessage::dpmResize, packed}) != form.Plugin->Received.end();
    })) << "the plug-in did not hear of the panel's new size " << client.width() << " x " << client.height();

    // In the other direction, a dpmResize sent to the panel sets its geometry from the packed
    // width and height, at position 0, 0.
    TDLLPanelEvent resize(TDLLPanelMessage::dpmResize, 0, TDLLPanelEvent::PackSize(123, 77));
    QApplication::sendEvent(form.Panel, &resize);
    EXPECT_EQ(form.Panel->geometry(), QRect(0, 0, 123, 77));
}

TEST(TDLLPanel, DefaultButtonRequestsGoBothWays) {
    TPluginForm form;
    ShowActive(form);
    int clicks = 0;
    QObject::connect(form.Ok, &QPushButton::clicked, &form, [&] { ++clicks; });

    // Return inside the plug-in asks the plug-in (not the host) to press its default button.
    form.Plugin->First->setFocus();
    PressKey(Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] {
        return !form.Plugin->Received.empty() && form.Plugin->Received.back().first == TDLLPanelMessage::dpmDefaultButton;
    }));
    EXPECT_EQ(clicks, 0);

    // The plug-in asks the host to press its default button.
    TDLLPanelEvent request(TDLLPanelMessage::dpmDefaultButton, 0, 0);
    // The request is sent synchronously, so the host's default Ok has been clicked by the time
    // sendEvent returns.
    QApplication::sendEvent(form.Panel, &request);
    EXPECT_EQ(clicks, 1);
}

TEST(TDLLPanel, CallBackAndIdleReachThePanelsEvents) {
    TDLLPanel panel;
    std::pair<qintptr, qintptr> callBack{};
    panel.SetOnCallBack([&](qintptr WParam, qintptr LParam) { callBack = {WParam, LParam}; });
    panel.SetOnPanelOnIdle([](bool& Done) { Done = !Done; });
    TDLLPanelEvent call(TDLLPanelMessage::dpmCallBack, 7, 11);
    QApplication::sendEvent(&panel, &call);
    EXPECT_EQ(callBack, (std::pair<qintptr, qintptr>{7, 11}));
    TDLLPanelEvent idle(TDLLPanelMessage::dpmIdle, 1, 0);
    QApplication::sendEvent(&panel, &idle);
    // The expected 0 is the 1 that was sent, inverted by the handler and read back from the event
    // once it was handled.
    EXPECT_EQ(idle.WParam(), 0) << "Done is not written back into WParam";
    EXPECT_FALSE(panel.accessibleName().isEmpty());
    EXPECT_FALSE(panel.accessibleDescription().isEmpty());
}

TEST(TDLLPanel, Screenshot) {
    TPluginForm form;
    form.SetCaption(QStringLiteral("Zusatzmodul"));
    ShowActive(form);
    form.Plugin->First->setFocus();
    // QPixmap::save does not create folders, so the directory is made first; focus sits in the
    // plug-in's first edit for the picture.
    ASSERT_TRUE(QDir().mkpath(BL_SCREENSHOTS_DIR));
    EXPECT_TRUE(form.grab().save(QStringLiteral(BL_SCREENSHOTS_DIR "/forms_dllpanel.png")));
}
