/*
 * Implements the shared behaviour of the program's forms. Most services are passed up the chain of
 * parent objects to the nearest enclosing TEtkForm, and a lookup of configuration or plug-in
 * manager raises an Exception when no ancestor supplies one. Status texts go to a QStatusBar found
 * below the form, or else to the owning form. The file also keeps the user controls registered by
 * field name and moves the process to a lower priority and back. In InitDesign it rebuilds the tab
 * order from the widgets' geometry before the base class's InitDesign runs.
 */
#include "forms/EtkForms.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTextEdit>
#include <QHash>
#include <algorithm>

#include "config/EtkConfig.h"
#include "errors/_LanguageDLL.h"
#include "platform/ProcessPriority.h"
#include "util/Exception.h"

namespace {

using TTabIndex = QHash<const QWidget*, int>;

// A comes after B: A lies entirely below B; else the one further left, then the one higher up, then
// the one earlier in the old tab order comes first.
bool ComesAfter(const QWidget* A, const QWidget* B, const TTabIndex& OldTabOrder) {
    // Example: A at y 50 and B at y 0 with height 30; A starts at or below B's bottom, so A comes
    // after B. Widgets that overlap vertically are compared by their left edges first, so within a
    // row the column decides.
    const QRect a = A->geometry();
    const QRect b = B->geometry();
    if (a.top() >= b.top() + b.height())
        return true;
    if (b.top() >= a.top() + a.height())
        return false;
    if (a.left() != b.left())
        return a.left() > b.left();
    if (a.top() != b.top())
        return a.top() > b.top();
    return OldTabOrder.value(A) > OldTabOrder.value(B);
}

// The focusable widgets below Parent in their new tab order: each widget's place is the number of
// siblings that come before it, and each is followed by its own children. A DLL panel's inside keeps
// the plug-in's order.
void AppendByPosition(QWidget* Parent, const TTabIndex& OldTabOrder, QList<QWidget*>& Ordered) {
    QList<QWidget*> children;
    // Top-level windows parented here are skipped; they have their own tab chains.
    for (QWidget* child : Parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow())
            children.append(child);
    }
    QHash<const QWidget*, int> places;
    for (const QWidget* child : children) {
        // A child's place is the number of siblings it comes after, so a child that comes after
        // none takes place 0.
        places[child] = static_cast<int>(std::count_if(children.begin(), children.end(), [&](const QWidget* other) {
            return other != child && ComesAfter(child, other, OldTabOrder);
        }));
    }
    // Children that got the same place keep their old order among themselves.
    std::stable_sort(children.begin(), children.end(), [&](const QWidget* a, const QWidget* b) {
        if (places[a] != places[b])
            return places[a] < places[b];
        return OldTabOrder.value(a) < OldTabOrder.value(b);
    });
    for (QWidget* child : children) {
        // A container without focus is not listed itself, but its children still are.
        if (child->focusPolicy() != Qt::NoFocus)
            Ordered.append(child);
        // The recursion stops at a TDLLPanel, so the order inside it is left as the plug-in set
        // it.
        if (!qobject_cast<TDLLPanel*>(child))
            AppendByPosition(child, OldTabOrder, Ordered);
    }
}

QList<QWidget*> StatusBarPanels(const QStatusBar* Bar) {
    QList<QWidget*> panels;
    // The size grip is excluded, so panel indices count only the bar's content widgets.
    for (QWidget* child : Bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!qobject_cast<QSizeGrip*>(child))
            panels.append(child);
    }
    return panels;
}

QString ClassNameOf(const QObject* Object) {
    // An absent object is reported as "nil" in the exception text.
    return Object ? QString::fromLatin1(Object->metaObject()->className()) : QStringLiteral("nil");
}

}  // namespace

TEtkForm::TEtkForm(QWidget* AOwner) : TBLFormWithDLLSupport(AOwner) {}

TEtkForm::~TEtkForm() = default;

void TEtkForm::SetStatusText(const QString& Value) {
    FStatusText = Value;
    if (FOnSetStatusText)
        FOnSetStatusText(this);
}

void TEtkForm::SetStatusPanelText(const QString& Text, bool IsHTML, int PanelIndex) {
    // findChild searches all descendants, so a status bar inside a nested panel is found too.
    auto* bar = findChild<QStatusBar*>();
    if (!bar) {
        // Without a bar of its own, the form hands the text to its owner form; with no owner form
        // the text is dropped.
        if (TEtkForm* owner = OwnerEtkForm())
            owner->SetStatusPanelText(Text, IsHTML, PanelIndex);
        return;
    }
    const QList<QWidget*> panels = StatusBarPanels(bar);
    QLabel* label = nullptr;
    // Example: three panels, PanelIndex -1 and FDefaultStatusBarPanel 5 select panel 2, the last
    // one. When the chosen widget is not a QLabel, the text goes to the bar's temporary message
    // instead.
    if (PanelIndex >= 0 && PanelIndex < panels.size())
        label = qobject_cast<QLabel*>(panels[PanelIndex]);
    else if (FDefaultStatusBarPanel >= 0 && !panels.isEmpty())
        label = qobject_cast<QLabel*>(panels[std::min<qsizetype>(FDefaultStatusBarPanel, panels.size() - 1)]);
    else {
        for (QWidget* panel : panels) {
            if ((label = qobject_cast<QLabel*>(panel)))
                break;
        }
    }
    if (!label) {
        bar->showMessage(Text);
        return;
    }
    label->setTextFormat(IsHTML ? Qt::RichText : Qt::PlainText);
    label->setText(Text);
}

void TEtkForm::ShowRelInfo(int Value) {
    if (FOnShowRelInfoEvent)
        FOnShowRelInfoEvent(Value);
}

void TEtkForm::BeginUpdateDisplay() {
    // Both calls act only while the form is visible; on a hidden form they change nothing.
    if (isVisible())
        setUpdatesEnabled(false);
}

void TEtkForm::EndUpdateDisplay() {
    if (!isVisible())
        return;
    setUpdatesEnabled(true);
    update();
}

TEtkForm* TEtkForm::OwnerEtkForm() const {
    // The search starts at the parent, so the form never finds itself, and parents of other types
    // are passed over.
    for (QObject* owner = parent(); owner; owner = owner->parent()) {
        if (auto* form = qobject_cast<TEtkForm*>(owner))
            return form;
    }
    return nullptr;
}

void TEtkForm::RaiseNoOwnerObject(const QString& Message) const {
    // Only the message is translated; the class names of the parent and the form are appended as
    // they are.
    throw Exception(TranslateText(Message) +
                    QStringLiteral(" (Owner.Class: %1 -> Form.Class: %2)").arg(ClassNameOf(parent()), ClassNameOf(this)));
}

TEtkConfig* TEtkForm::GetEtkConfig() {
    // A configuration of the form's own wins; otherwise the ancestors are asked in turn, and the
    // call throws when none has one.
    if (FPrivatEtkConfig)
        return FPrivatEtkConfig;
    TEtkConfig* config = nullptr;
    if (TEtkForm* owner = OwnerEtkForm())
        config = owner->GetEtkConfig();
    if (!config)
        RaiseNoOwnerObject(QStringLiteral("!!Kann kein gültiges EtkConfig-Object ermitteln"));
    return config;
}

TBLLPluginManager* TEtkForm::GetEtkBLL() {
    // Here the plug-in manager comes only from an owner form; a form without one throws.
    TBLLPluginManager* manager = nullptr;
    if (TEtkForm* owner = OwnerEtkForm())
        manager = owner->GetEtkBLL();
    if (!manager)
        RaiseNoOwnerObject(QStringLiteral("!!Kann kein gültiges EtkBLL-Object ermitteln"));
    return manager;
}

void TEtkForm::SetPanel(QWidget* Control) {
    // Control is placed into the direct child named "PanelMain"; without that child nothing
    // happens.
    if (auto* panel = findChild<QWidget*>(QStringLiteral("PanelMain"), Qt::FindDirectChildrenOnly))
        SetPanel(panel, Control);
}

void TEtkForm::SetPanel(QWidget* Child, QWidget* Parent) {
    // Qt hides a widget that changes parent, so its earlier hidden state is recorded and restored.
    const bool hidden = Child->isHidden();
    Child->setParent(Parent ? Parent : this);
    Child->setHidden(hidden);
}

QString TEtkForm::GetActViewerSprache() { return GetEtkConfig()->GetActViewerSprache(); }

QString TEtkForm::GetActDatabaseSprache() {
    // An owner form's non-empty language takes precedence over the form's own configuration.
    if (TEtkForm* owner = OwnerEtkForm()) {
        const QString language = owner->GetActDatabaseSprache();
        if (!language.isEmpty())
            return language;
    }
    return GetEtkConfig()->GetActDatabaseSprache();
}

QString TEtkForm::GetActDokuSprache() {
    if (TEtkForm* owner = OwnerEtkForm()) {
        const QString language = owner->GetActDokuSprache();
        if (!language.isEmpty())
            return language;
    }
    return GetEtkConfig()->GetActDokuSprache();
}

void TEtkForm::ProgressStatusBar(int Position, int Maximum) {
    // Progress is only forwarded; a form without an owner form shows nothing.
    if (TEtkForm* owner = OwnerEtkForm())
        owner->ProgressStatusBar(Position, Maximum);
}

bool TEtkForm::PerformWorkbenchActivity(const QString& FunctionName, const QVariant& Input, QVariant& Output) {
    Q_UNUSED(FunctionName) Q_UNUSED(Input)
    Output = QVariant();
    return true;
}

bool TEtkForm::PerformPluginActivity(const QString& FunctionName, const QVariant& Input, QVariant& Output) {
    Q_UNUSED(FunctionName) Q_UNUSED(Input)
    Output = QVariant();
    return true;
}

void TEtkForm::SetLowPrio(int Prio) {
    // The current priority is saved for RestorePrio before the new one is set.
    OldPrio = Platform::ProcessPriority();
    ActPrio = Prio;
    ActivateLowPrio();
}

void TEtkForm::ActivateLowPrio() {
    // A failure leaves the priority as it is; the form still goes to the background.
    (void)Platform::SetProcessPriority(ActPrio);
    if (!isVisible())
        return;
    // A form with a minimise button minimises itself; otherwise the main application window is
    // minimised.
    if (windowFlags().testFlag(Qt::WindowMinimizeButtonHint))
        showMinimized();
    else if (QWidget* main = MainApplicationHandle())
        main->showMinimized();
}

void TEtkForm::RestorePrio() {
    // NoOldPrio marks that nothing is saved, so RestorePrio without an earlier SetLowPrio does
    // nothing, and so does a second call.
    if (OldPrio == NoOldPrio)
        return;
    // A normal user may not lower the nice value again (RLIMIT_NICE); then the process stays low.
    (void)Platform::SetProcessPriority(OldPrio);
    ActPrio = OldPrio;
    // The form is raised only when none of the application's windows is active, so focus is not
    // taken from another window of the program.
    if (!QApplication::activeWindow()) {
        raise();
        activateWindow();
    }
    if (QWidget* main = MainApplicationHandle()) {
        main->showNormal();
        main->activateWindow();
    }
    OldPrio = NoOldPrio;
}

bool TEtkForm::isInBackground() const {
    const QWidget* main = MainApplicationHandle();
    return main && main->isMinimized();
}

void TEtkForm::SetBkAppTitle(const QString& Text) {
    if (isInBackground()) {
        // The normal title is saved only the first time, so later background titles do not
        // overwrite it; it is restored once the main window is no longer minimised.
        if (FNormalAppTitle.isEmpty())
            FNormalAppTitle = QGuiApplication::applicationDisplayName();
        QGuiApplication::setApplicationDisplayName(Text);
    } else if (!FNormalAppTitle.isEmpty()) {
        QGuiApplication::setApplicationDisplayName(FNormalAppTitle);
        FNormalAppTitle.clear();
    }
}

void TEtkForm::ShowNonModalTopIfNeeded() {
    const QWidget* main = MainApplicationHandle();
    if (!main || !main->isVisible())
        return;
    // Changing the window flags hides a visible widget in Qt, so show() brings the form back on
    // top.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
}

// Discards this form's posted events of the given type that have not been delivered yet.
void TEtkForm::RemoveMsgFormQueue(int MessageId) { QCoreApplication::removePostedEvents(this, MessageId); }

QString TEtkForm::GetTreeRootNodeText(const QString& ForcedLanguage) {
    const QString text = QStringLiteral("!!Gesamter Ruridad");
    TEtkConfig* config = nullptr;
    // A missing configuration throws; it is caught here so the root text can still be built.
    try {
        config = GetEtkConfig();
    } catch (const Exception&) {
        // A form without configuration names the root in the forced language.
        config = nullptr;
    }
    if (config && config->IsValid() && config->ReadBool(QStringLiteral("Global\\RootNodeLanguage"), false))
        return Translate(text, config->GetActDatabaseSprache());
    return Translate(text, ForcedLanguage);
}

void TEtkForm::AddUserControl(const QString& FeldName, QWidget* Label, QWidget* Control) {
    // The three lists stay parallel: one index names the field, its label and its control.
    FFeldNamen.append(FeldName);
    FLabels.append(Label);
    FControls.append(Control);
}

QWidget* TEtkForm::GetUserControl(const QString& FeldName) const {
    // lastIndexOf makes the latest registration under a name win.
    const qsizetype index = FFeldNamen.lastIndexOf(FeldName);
    return index >= 0 ? FControls[index] : nullptr;
}

void TEtkForm::SetTextForUserControl(const QString& FeldName, const QString& Text) {
    QWidget* control = GetUserControl(FeldName);
    // A control of another type, or an unknown field name, leaves the text unchanged.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(Text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->setPlainText(Text);
    else if (auto* rich = qobject_cast<QTextEdit*>(control))
        rich->setPlainText(Text);
}

QString TEtkForm::GetTextForUserControl(const QString& FeldName) const {
    QWidget* control = GetUserControl(FeldName);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        return plain->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(control))
        return rich->toPlainText();
    return {};
}

void TEtkForm::ClearUserControls() {
    // The labels and controls are deleted, not just forgotten, before the lists are emptied.
    qDeleteAll(FLabels);
    qDeleteAll(FControls);
    FFeldNamen.clear();
    FLabels.clear();
    FControls.clear();
}

void TEtkForm::InitDesign() {
    TTabIndex oldTabOrder;
    int index = 0;
    // The focus chain is walked once around from the widget after the form, giving each widget its
    // current tab index.
    for (QWidget* widget = nextInFocusChain(); widget != this; widget = widget->nextInFocusChain())
        oldTabOrder.insert(widget, index++);
    QList<QWidget*> ordered;
    AppendByPosition(this, oldTabOrder, ordered);
    if (!ordered.isEmpty()) {
        // Qt leaves an order alone that already holds among tab stops, reading the focus ring across
        // the form: the ring would keep starting at the old first control. As a tab stop for the
        // moves, the form is the ring's fixed start, and the new order follows its other widgets.
        const Qt::FocusPolicy policy = focusPolicy();
        setFocusPolicy(Qt::TabFocus);
        QWidget::setTabOrder(this, ordered.first());
        for (qsizetype i = 1; i < ordered.size(); ++i)
            QWidget::setTabOrder(ordered[i - 1], ordered[i]);
        // The form's own focus policy is restored once the new chain is linked.
        setFocusPolicy(policy);
    }
    TBLFormWithDLLSupport::InitDesign();
}
