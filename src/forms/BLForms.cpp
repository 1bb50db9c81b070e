/*
 * Holds the behaviour the program's windows share: after-construction and after-show hooks queued
 * on the event loop, Enter and Escape handling, minimise handling for modal forms, and scaling
 * between 96-per-inch design pixels and the screen's logical density. A process-wide TFormsState,
 * built on first use, holds the main window and the stack of forms running in ShowModal. ShowModal
 * and changeEvent together track whether a modal form minimised the application and which nice
 * value to restore. Cancel buttons carry a dynamic property that keyPressEvent looks for on
 * Escape, and the static helpers walk widget trees to adjust labels, frames and layouts.
 */
#include "forms/BLForms.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "errors/_LanguageDLL.h"
#include "platform/ProcessPriority.h"
#include "util/Exception.h"

namespace {

// Name of the dynamic property that holds the cancel flag; a button without the property reads as
// false.
constexpr char CancelProperty[] = "BLCancelButton";
constexpr double DesignPixelsPerInch = 96.0;

int MulDiv(int Value, double Numerator, double Denominator) {
    // Rounds to the nearest integer: 100 design pixels at 144 dpi give 100 * 144 / 96 = 150, and
    // at 120 dpi they give 125.
    return static_cast<int>(std::lround(Value * Numerator / Denominator));
}

struct TFormsState {
    // MainSet tells a handle that was never set apart from one set to null; Main, a QPointer,
    // turns null once its window is destroyed.
    bool MainSet = false;
    QPointer<QWidget> Main;
    QList<TBLForm*> ModalForms;
};

TFormsState& FormsState() {
    // A function-local static, so the state is built on first use rather than at program start.
    static TFormsState state;
    return state;
}

// The widget and, with children, every widget below it.
QList<QWidget*> WidgetTree(QWidget* Owner, bool WithChildren) {
    // The owner comes first; findChildren searches recursively, so grandchildren are included.
    QList<QWidget*> widgets{Owner};
    if (WithChildren)
        widgets += Owner->findChildren<QWidget*>();
    return widgets;
}

}  // namespace

TBLForm::TBLForm(QWidget* AOwner) : QDialog(AOwner) {
    // Queued, so the hook reaches the descendant's override and runs after its constructor.
    QMetaObject::invokeMethod(this, &TBLForm::PostCreate, Qt::QueuedConnection);
}

QString TBLForm::Caption() const {
    QString caption = windowTitle();
    for (const QLatin1String prefix : {QLatin1String("DEBUG - "), QLatin1String("BETA VERSION - ")}) {
        // Each prefix is removed at its first occurrence, wherever it stands, so "DEBUG - BETA
        // VERSION - Setup" becomes "Setup".
        const qsizetype at = caption.indexOf(prefix);
        if (at >= 0)
            caption.remove(at, prefix.size());
    }
    return caption;
}

void TBLForm::SetCaption(const QString& Value) { setWindowTitle(Value); }

int TBLForm::ShowModal() {
    // Pushed before exec, which runs a nested event loop until the form closes, and removed after
    // it, so the list has the innermost form last.
    FormsState().ModalForms.append(this);
    FIsModal = true;
    const int result = exec();
    FIsModal = false;
    FormsState().ModalForms.removeOne(this);
    // Still set means the form closed while it kept the application minimised, and changeEvent
    // never saw it restored.
    if (FMinimizeByForm) {
        FMinimizeByForm = false;
        if (QWidget* main = FormsState().Main)
            main->showNormal();
    }
    RestoreOldPrio();
    return result;
}

QWidget* TBLForm::MainApplicationHandle() {
    // Only a handle that was never set raises; one set to null, or whose window was destroyed,
    // returns null.
    if (!FormsState().MainSet)
        throw Exception(QStringLiteral("MainApplicationHandle not set"));
    return FormsState().Main;
}

void TBLForm::SetMainApplicationHandle(QWidget* Value) {
    FormsState().Main = Value;
    FormsState().MainSet = true;
}

const QList<TBLForm*>& TBLForm::ModalForms() { return FormsState().ModalForms; }

void TBLForm::RestoreOldPrio() {
    // NoOldPrio, -30, lies below the nice range -20..19, so it stands for no remembered value.
    if (FOldPrio == NoOldPrio)
        return;
    // A normal user may not lower the nice value again (RLIMIT_NICE); then the process stays low.
    (void)Platform::SetProcessPriority(FOldPrio);
    // Cleared even when the call failed, so the next minimise records the priority current at that
    // time.
    FOldPrio = NoOldPrio;
}

// A modal form with a minimise button minimises the whole application (its owner windows would
// otherwise stay on screen, blocked); restoring the form brings the priority back.
void TBLForm::changeEvent(QEvent* Event) {
    QDialog::changeEvent(Event);
    // Only a modal form with a minimise button takes part; all other events return here.
    if (Event->type() != QEvent::WindowStateChange || !FIsModal ||
        !windowFlags().testFlag(Qt::WindowMinimizeButtonHint))
        return;
    if (windowState().testFlag(Qt::WindowMinimized)) {
        // Repeated minimised notifications after the first do nothing.
        if (FMinimizeByForm)
            return;
        FMinimizeByForm = true;
        if (QWidget* main = FormsState().Main; main && main != this)
            main->showMinimized();
        // The old value is read only once, so a later minimise cannot overwrite it with the
        // lowered value 10.
        if (FLowPriorOnMinimize && FOldPrio == NoOldPrio) {
            FOldPrio = Platform::ProcessPriority();
            (void)Platform::SetProcessPriority(MinimizedPrio);
        }
    } else if (FMinimizeByForm) {
        RestoreOldPrio();
        FMinimizeByForm = false;
    }
}

void TBLForm::FixBigFont() {
    if (FBigFontFixed)
        return;
    FBigFontFixed = true;
    // A fixed-size form, whose minimum equals its maximum, keeps its size; otherwise 400 by 300 at
    // 120 dpi becomes 500 by 375.
    if (minimumSize() == maximumSize())
        return;
    resize(MulDivPixelsPerInch(width(), this), MulDivPixelsPerInch(height(), this));
}

void TBLForm::CheckTheme(QObject* Component) {
    if (auto* form = qobject_cast<TBLForm*>(Component); form && form->FHelpContext == 0)
        form->FHelpContext = -1;
    // findChildren is recursive, so nested forms at any depth get -1 if their help context is
    // still 0; a non-zero value stays.
    for (TBLForm* form : Component->findChildren<TBLForm*>()) {
        if (form->FHelpContext == 0)
            form->FHelpContext = -1;
    }
}

void TBLForm::SetLMDLabelsTransparent(QWidget* Owner, bool WithChildren) {
    for (QWidget* widget : WidgetTree(Owner, WithChildren)) {
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setAutoFillBackground(false);
    }
}

void TBLForm::SetPanelsDoubleBuffered(QWidget* Owner, bool WithChildren) {
    for (QWidget* widget : WidgetTree(Owner, WithChildren)) {
        // Subclasses of QFrame, such as QLabel, match as well.
        if (qobject_cast<QFrame*>(widget))
            widget->setAttribute(Qt::WA_PaintOnScreen, false);
    }
}

QWidget* TBLForm::InsertHolderPanel(QWidget* Control) {
    // The children are collected before the holder exists; otherwise the holder, also a child of
    // Control, would be moved into itself.
    QList<QWidget*> children = Control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    auto* holder = new QFrame(Control);
    holder->setFrameShape(QFrame::NoFrame);
    holder->setAccessibleName(Control->accessibleName());
    holder->setAccessibleDescription(Control->accessibleDescription());
    // The holder takes over the control's layout (setLayout moves it), or the children keep their
    // places inside the holder.
    if (QLayout* layout = Control->layout())
        holder->setLayout(layout);
    for (QWidget* child : children) {
        // setParent hides a widget, so its earlier hidden state is put back afterwards.
        const bool hidden = child->isHidden();
        child->setParent(holder);
        child->setHidden(hidden);
    }
    // Control has no layout at this point, because it either had none or gave it to the holder,
    // and a widget takes only one layout.
    auto* fill = new QVBoxLayout(Control);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSpacing(0);
    fill->addWidget(holder);
    return holder;
}

double TBLForm::PixelsPerInch(const QWidget* Widget) {
    const QScreen* screen = Widget ? Widget->screen() : QGuiApplication::primaryScreen();
    // With no screen found the result is 96, so the scaling helpers then return their input
    // unchanged.
    return screen ? screen->logicalDotsPerInch() : DesignPixelsPerInch;
}

int TBLForm::MulDivPixelsPerInch(int Value, const QWidget* Widget) {
    return MulDiv(Value, PixelsPerInch(Widget), DesignPixelsPerInch);
}

int TBLForm::MulDivPixelsTo96(int Value, const QWidget* Widget) {
    return MulDiv(Value, DesignPixelsPerInch, PixelsPerInch(Widget));
}

QRect TBLForm::MulDivPixelsPerInch(const QRect& Value, const QWidget* Widget) {
    // The exclusive right and bottom (right + 1) are scaled and 1 is taken off, so the width
    // scales exactly: QRect(0, 0, 100, 50) at 144 dpi has right 99, 100 scales to 150, and 150 - 1
    // = 149 gives width 150.
    return QRect(QPoint(MulDivPixelsPerInch(Value.left(), Widget), MulDivPixelsPerInch(Value.top(), Widget)),
                 QPoint(MulDivPixelsPerInch(Value.right() + 1, Widget) - 1,
                        MulDivPixelsPerInch(Value.bottom() + 1, Widget) - 1));
}

QRect TBLForm::MulDivPixelsTo96(const QRect& Value, const QWidget* Widget) {
    return QRect(QPoint(MulDivPixelsTo96(Value.left(), Widget), MulDivPixelsTo96(Value.top(), Widget)),
                 QPoint(MulDivPixelsTo96(Value.right() + 1, Widget) - 1, MulDivPixelsTo96(Value.bottom() + 1, Widget) - 1));
}

void TBLForm::SetCancelButton(QAbstractButton* Button, bool Cancel) { Button->setProperty(CancelProperty, Cancel); }

bool TBLForm::IsCancelButton(const QAbstractButton* Button) { return Button->property(CancelProperty).toBool(); }

void TBLForm::PostCreate() {
    // Guards against a second call, whether it comes from the queue or directly.
    if (FPostCreated)
        return;
    FPostCreated = true;
    if (!FThemeChecked) {
        FThemeChecked = true;
        CheckTheme(this);
    }
    SetLMDLabelsTransparent(this, true);
    PostCreateHook();
    // InitDesign runs last, so texts set by PostCreateHook are translated as well.
    InitDesign();
}

// The window and everything it owns show their marked texts in the current display language.
void TBLForm::InitDesign() { TranslateComponentTree(this); }

void TBLForm::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Queued, so ApplyShowingType runs after show() has returned, once for every show.
    QMetaObject::invokeMethod(this, &TBLForm::ApplyShowingType, Qt::QueuedConnection);
}

void TBLForm::keyPressEvent(QKeyEvent* Event) {
    const bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier, which is masked out so it counts as Enter; any other
    // modifier skips this path.
    if (enter && (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Our buttons have autoDefault off, so a focused one passes Enter on to the form, where
        // QDialog would press the default button instead. Enter presses the focused button, as
        // Space does; only Enter elsewhere falls through to the default button.
        QWidget* focused = focusWidget();
        auto* button = qobject_cast<QAbstractButton*>(focused);
        // Only push and tool buttons of this window qualify; other focused buttons, such as check
        // boxes, fall through to QDialog.
        if (button && (qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)) &&
            button->window() == this && button->isVisible() && button->isEnabled()) {
            button->click();
            return;
        }
    }
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        // The search is recursive, and the first marked, visible and enabled button in
        // findChildren order is clicked.
        for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
            if (IsCancelButton(button) && button->isVisibleTo(this) && button->isEnabled()) {
                button->click();
                return;
            }
        }
    }
    // Without a matching button QDialog handles the key: Escape rejects the dialog, and Enter
    // presses the default button.
    QDialog::keyPressEvent(Event);
}
