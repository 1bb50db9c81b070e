#include "forms/BLForms.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "errors/_LanguageDLL.h"

namespace {

constexpr char CancelProperty[] = "BLCancelButton";
constexpr double DesignPixelsPerInch = 96.0;

int MulDiv(int Value, double Numerator, double Denominator) {
    return static_cast<int>(std::lround(Value * Numerator / Denominator));
}

}  // namespace

TBLForm::TBLForm(QWidget* AOwner) : QDialog(AOwner) {
    // Queued, so the hook reaches the descendant's override and runs after its constructor.
    QMetaObject::invokeMethod(this, &TBLForm::PostCreate, Qt::QueuedConnection);
}

QString TBLForm::Caption() const {
    QString caption = windowTitle();
    for (const QLatin1String prefix : {QLatin1String("DEBUG - "), QLatin1String("BETA VERSION - ")}) {
        const qsizetype at = caption.indexOf(prefix);
        if (at >= 0)
            caption.remove(at, prefix.size());
    }
    return caption;
}

void TBLForm::SetCaption(const QString& Value) { setWindowTitle(Value); }

int TBLForm::ShowModal() { return exec(); }

double TBLForm::PixelsPerInch(const QWidget* Widget) {
    const QScreen* screen = Widget ? Widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : DesignPixelsPerInch;
}

int TBLForm::MulDivPixelsPerInch(int Value, const QWidget* Widget) {
    return MulDiv(Value, PixelsPerInch(Widget), DesignPixelsPerInch);
}

int TBLForm::MulDivPixelsTo96(int Value, const QWidget* Widget) {
    return MulDiv(Value, DesignPixelsPerInch, PixelsPerInch(Widget));
}

QRect TBLForm::MulDivPixelsPerInch(const QRect& Value, const QWidget* Widget) {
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
    if (FPostCreated)
        return;
    FPostCreated = true;
    PostCreateHook();
    InitDesign();
}

// The window and everything it owns show their marked texts in the current display language.
void TBLForm::InitDesign() { TranslateComponentTree(this); }

void TBLForm::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    QMetaObject::invokeMethod(this, &TBLForm::ApplyShowingType, Qt::QueuedConnection);
}

void TBLForm::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
            if (IsCancelButton(button) && button->isVisibleTo(this) && button->isEnabled()) {
                button->click();
                return;
            }
        }
    }
    QDialog::keyPressEvent(Event);
}
