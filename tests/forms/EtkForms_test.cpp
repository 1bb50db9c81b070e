/*
 * Tests TEtkForm through a bare subclass and real Qt widgets. The tests cover the tab order that
 * is rebuilt by position once the form is constructed, the owner-chain lookup of configuration and
 * BLL objects with the exceptions it raises, named user controls, the choice of status-bar panel,
 * the fallback text for the root node, and the removal of queued panel events. The two helpers
 * build buttons with fixed geometry and read the focus chain back, which is what the tab-order
 * test compares. Widgets are created with a Qt parent, so the forms free them.
 */
#include "forms/EtkForms.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "util/Exception.h"

namespace {

// Gives the forms a class name of their own; the expected exception messages below name
// TTestEtkForm.
class TTestEtkForm : public TEtkForm {
    Q_OBJECT
public:
    using TEtkForm::TEtkForm;
};

// An owner that is not a form, so the owner chain meets a class it cannot ask; the messages name
// it TPlainOwner.
class TPlainOwner : public QWidget {
    Q_OBJECT
};

// The object name equals the label so ButtonTabOrder can report it, and the fixed 80x24 size
// leaves position as the only thing that differs.
QPushButton* ButtonAt(QWidget* Parent, const QString& Name, int Left, int Top) {
    auto* button = new QPushButton(Name, Parent);
    button->setObjectName(Name);
    button->setGeometry(Left, Top, 80, 24);
    return button;
}

// The object names of the form's buttons in tab order.
QStringList ButtonTabOrder(QWidget* Form) {
    QStringList names;
    // Goes once round the focus chain, starting after Form and stopping when it comes back to
    // Form; widgets that are not buttons, such as the group container, are skipped.
    for (QWidget* widget = Form->nextInFocusChain(); widget != Form; widget = widget->nextInFocusChain()) {
        if (qobject_cast<QPushButton*>(widget))
            names << widget->objectName();
    }
    return names;
}

}  // namespace

// In the expected order, "top right" at y 14 stays in the row of "top left" at y 10, which comes
// first being further left. "below" at y 100 follows. The group at y 200 comes before "beside
// group" at y 210, and its own buttons are ordered inside it, x 0 before x 90.
TEST(TEtkForm, InitDesignOrdersTabStopsByPosition) {
    TTestEtkForm form;
    // Created out of order on purpose: the creation order is the old tab order.
    ButtonAt(&form, QStringLiteral("below"), 10, 100);
    auto* group = new QWidget(&form);
    group->setGeometry(10, 200, 180, 40);
    ButtonAt(group, QStringLiteral("inner right"), 90, 0);
    ButtonAt(group, QStringLiteral("inner left"), 0, 0);
    ButtonAt(&form, QStringLiteral("beside group"), 200, 210);
    ButtonAt(&form, QStringLiteral("top right"), 120, 14);  // overlaps "top left" vertically
    ButtonAt(&form, QStringLiteral("top left"), 10, 10);
    // Polls, because the reordering is only expected after the constructor has returned.
    ASSERT_TRUE(WaitFor([&] { return ButtonTabOrder(&form).first() == QStringLiteral("top left"); }))
        << "InitDesign did not run after construction: " << ButtonTabOrder(&form).join(", ").toStdString();
    EXPECT_EQ(ButtonTabOrder(&form),
              (QStringList{QStringLiteral("top left"), QStringLiteral("top right"), QStringLiteral("below"),
                           QStringLiteral("inner left"), QStringLiteral("inner right"), QStringLiteral("beside group")}));
}

TEST(TEtkForm, OwnerChainRaisesWithBothClassNames) {
    TPlainOwner plainOwner;
    TTestEtkForm outer;
    auto* ownedByPlain = new TTestEtkForm(&plainOwner);
    auto* ownedByForm = new TTestEtkForm(&outer);
    auto* unowned = new TTestEtkForm();
    // unowned has no Qt parent, so the guard deletes it; the other forms go with their parents.
    std::unique_ptr<TTestEtkForm> unownedGuard(unowned);
    struct TRow {
        const char* Name;
        TEtkForm* Form;
        bool Bll;
        QString Message;
    };
    const TRow rows[] = {
        {"plain owner", ownedByPlain, false,
         QStringLiteral("Kann kein gültiges EtkConfig-Object ermitteln (Owner.Class: TPlainOwner -> Form.Class: TTestEtkForm)")},
        {"no owner", unowned, false,
         QStringLiteral("Kann kein gültiges EtkConfig-Object ermitteln (Owner.Class: nil -> Form.Class: TTestEtkForm)")},
        // The owner form cannot answer either: its own exception names its own (missing) owner.
        {"owner form without configuration", ownedByForm, false,
         QStringLiteral("Kann kein gültiges EtkConfig-Object ermitteln (Owner.Class: nil -> Form.Class: TTestEtkForm)")},
        {"plug-in manager", ownedByPlain, true,
         QStringLiteral("Kann kein gültiges EtkBLL-Object ermitteln (Owner.Class: TPlainOwner -> Form.Class: TTestEtkForm)")},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        try {
            if (row.Bll)
                row.Form->GetEtkBLL();
            else
                row.Form->GetEtkConfig();
            // Reached only when the call did not throw.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), row.Message);
        }
    }
}

TEST(TEtkForm, UserControlsAreFoundByFieldNameLastOneWins) {
    TTestEtkForm form;
    auto* first = new QLineEdit(&form);
    auto* second = new QLineEdit(&form);
    form.AddUserControl(QStringLiteral("Name"), nullptr, first);
    form.AddUserControl(QStringLiteral("Name"), nullptr, second);
    form.SetTextForUserControl(QStringLiteral("Name"), QStringLiteral("Wert"));
    EXPECT_EQ(second->text(), QStringLiteral("Wert"));
    EXPECT_TRUE(first->text().isEmpty());
    EXPECT_EQ(form.GetTextForUserControl(QStringLiteral("Name")), QStringLiteral("Wert"));
    // Lookup is by exact, case-sensitive name, so "name" finds nothing although "Name" exists.
    EXPECT_EQ(form.GetUserControl(QStringLiteral("name")), nullptr) << "field names match exactly";
    form.ClearUserControls();
    EXPECT_EQ(form.UserControlCount(), 0);
    // The controls must be deleted, not only forgotten, for the form to have no QLineEdit children
    // left.
    EXPECT_TRUE(form.findChildren<QLineEdit*>().isEmpty()) << "ClearUserControls frees the controls";
}

TEST(TEtkForm, SetStatusPanelTextChoosesThePanel) {
    TTestEtkForm owner;
    auto* bar = new QStatusBar(&owner);
    auto* first = new QLabel(bar);
    auto* second = new QLabel(bar);
    bar->addWidget(first);
    bar->addWidget(second);
    auto* child = new TTestEtkForm(&owner);  // no status bar of its own
    struct TRow {
        const char* Name;
        TEtkForm* Form;
        int DefaultPanel;
        int Index;
        bool Html;
        QLabel* Expected;
    };
    // Worked rows: index -1 with default 1 picks the second label. Index 5 with default 7 also
    // ends on the second label, the last of two. With both at -1 the first label is used. The
    // child has no bar, so index 0 reaches the owner's first label.
    const TRow rows[] = {
        {"valid index", &owner, -1, 1, false, second},
        {"default panel", &owner, 1, -1, false, second},
        {"default panel beyond the count", &owner, 7, 5, false, second},
        {"first panel", &owner, -1, -1, true, first},
        {"owner's bar", child, -1, 0, false, first},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        first->clear();
        second->clear();
        // The default is set on the owner even for the child row, whose explicit index 0 does not
        // depend on it.
        owner.SetDefaultStatusBarPanel(row.DefaultPanel);
        row.Form->SetStatusPanelText(QStringLiteral("<b>Bereit</b>"), row.Html, row.Index);
        EXPECT_EQ(row.Expected->text(), QStringLiteral("<b>Bereit</b>"));
        EXPECT_EQ(row.Expected->textFormat(), row.Html ? Qt::RichText : Qt::PlainText);
        // The other label was cleared at the start of the row, so any text in it means both panels
        // were written.
        EXPECT_EQ((row.Expected == first ? second : first)->text(), QString());
    }
}

TEST(TEtkForm, RootNodeTextWithoutConfigurationAndRemovedPostedEvents) {
    TTestEtkForm form;
    // Without any configuration the owner chain raises; the root text must not pass that on.
    EXPECT_EQ(form.GetTreeRootNodeText(QString()), QStringLiteral("Gesamter Ruridad"));

    const auto type = TDLLPanelEvent::EventType(TDLLPanelMessage::dpmIdle);
    QCoreApplication::postEvent(&form, new TDLLPanelEvent(TDLLPanelMessage::dpmIdle, 0, 0));
    QCoreApplication::postEvent(&form, new TDLLPanelEvent(TDLLPanelMessage::dpmIdle, 0, 0));
    form.RemoveMsgFormQueue(type);
    int delivered = 0;
    struct TCounter : QObject {
        int& Count;
        QEvent::Type Type;
        TCounter(int& Count, QEvent::Type Type) : Count(Count), Type(Type) {}
        bool eventFilter(QObject*, QEvent* Event) override {
            // The bool comparison adds one per event of the panel type.
            Count += Event->type() == Type;
            return false;
        }
    } counter(delivered, type);
    // Installed after RemoveMsgFormQueue but before the queue is flushed, so any panel event still
    // queued would be counted.
    form.installEventFilter(&counter);
    QCoreApplication::sendPostedEvents(&form);
    EXPECT_EQ(delivered, 0);
}

#include "EtkForms_test.moc"
