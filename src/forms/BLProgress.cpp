/*
 * Implements a progress bar whose 64-bit range is kept in an inner 32-bit QProgressBar, and a busy
 * indicator whose marquee is computed from a clock. For the bar, SetMax picks a power-of-ten
 * divisor so that the scaled maximum fits an int. Every setter then goes through ApplyScaled or
 * SetPosition, which clamp the values and call UpdateCaption to rebuild the percentage text and
 * its colours. For the indicator, SetEnableAnimation records the start time and runs a timer that
 * only repaints. TMarqueeBar::paintEvent then asks Marquee for the covered steps, so the block
 * drawn depends on elapsed time, not on counted timer ticks.
 */
#include "forms/BLProgress.h"

#include "errors/_LanguageDLL.h"

#include <QEvent>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace {

// These are the bounds of the inner int-based bar: every value divided by the divisor must land in
// this range before it is handed to Qt.
constexpr qint64 MaxScaled = std::numeric_limits<int>::max();
constexpr qint64 MinScaled = std::numeric_limits<int>::min();

// The inner bar of the busy indicator: the owner's marquee over its own background.
class TMarqueeBar : public QProgressBar {
public:
    explicit TMarqueeBar(TBLBiAutoProgress* AOwner) : QProgressBar(AOwner), FOwner(AOwner) {
        // A range of 0..0 tells assistive technology that this is a busy indicator.
        setRange(0, 0);
        setTextVisible(false);
    }

protected:
    // Maps the marquee's step range onto the rectangle one pixel inside the border. Example: an
    // inner width of 200 with Steps 40 gives 5 pixels per step, so a marquee [3, 11) fills from
    // left+15 to left+55.
    void paintEvent(QPaintEvent*) override {
        // A groove like the one of the style's progress bar, so the indicator is seen while idle.
        QPainter painter(this);
        painter.fillRect(rect(), palette().base());
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        const TBLBiAutoProgress::TMarquee marquee = FOwner->Marquee();
        // While not animated, Marquee returns the empty {0, 0}, so only the groove is painted.
        if (marquee.Last <= marquee.First)
            return;
        const QRect inner = rect().adjusted(1, 1, -1, -1);
        // Steps cannot be zero here: it starts at 40, and SetSteps keeps it at 1 or more.
        const double stepWidth = double(inner.width()) / FOwner->Steps();
        const int left = inner.left() + qRound(marquee.First * stepWidth);
        const int right = inner.left() + qRound(marquee.Last * stepWidth);
        painter.fillRect(QRect(left, inner.top(), right - left, inner.height()), FOwner->ProgressColor());
    }

private:
    TBLBiAutoProgress* FOwner;
};

// Each text is passed through TranslatePropertyText together with the name of the property it
// belongs to.
void SetAccessibleTexts(QWidget* Control, const QString& Name, const QString& Description) {
    Control->setAccessibleName(TranslatePropertyText(Control, Name, QStringLiteral("accessibleName")));
    Control->setAccessibleDescription(
        TranslatePropertyText(Control, Description, QStringLiteral("accessibleDescription")));
}

}  // namespace

// --- TBLProgressBar ---

TBLProgressBar::TBLProgressBar(QWidget* AOwner) : QWidget(AOwner) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FProgressCtrl = new QProgressBar(this);
    FProgressCtrl->setObjectName(QStringLiteral("ProgressCtrl"));
    FProgressCtrl->setRange(0, 100);
    FProgressCtrl->setValue(0);
    FProgressCtrl->setTextVisible(true);
    FProgressCtrl->setAlignment(Qt::AlignCenter);
    FProgressCtrl->setBackgroundRole(QPalette::Button);
    QFont bold = FProgressCtrl->font();
    bold.setBold(true);
    FProgressCtrl->setFont(bold);
    layout->addWidget(FProgressCtrl);
    setFocusPolicy(Qt::NoFocus);
    FProgressCtrl->setFocusPolicy(Qt::NoFocus);
    // Assistive technology meets the inner bar (role and value); the outer one only groups it.
    SetAccessibleTexts(this, "!!Fortschritt", "!!Zeigt, wie weit der Vorgang fortgeschritten ist");
    SetAccessibleTexts(FProgressCtrl, "!!Fortschritt", "!!Zeigt, wie weit der Vorgang fortgeschritten ist");
    ApplyThemeStyle();
    UpdateCaption();
}

// The getters scale back up, so precision below the divisor is lost. With divisor 10, a position
// set to 1234 reads back as 1230.
qint64 TBLProgressBar::Max() const { return qint64(FProgressCtrl->maximum()) * FDivisor; }
qint64 TBLProgressBar::Min() const { return qint64(FProgressCtrl->minimum()) * FDivisor; }
qint64 TBLProgressBar::Position() const { return qint64(FProgressCtrl->value()) * FDivisor; }

// Divides by ten until Value fits an int. Example: 5,000,000,000 does not fit at divisor 1, but
// 500,000,000 fits at divisor 10, so FDivisor becomes 10 and the inner maximum becomes
// 500,000,000.
void TBLProgressBar::SetMax(qint64 Value) {
    qint64 divisor = 1;
    while (Value / divisor > MaxScaled || Value / divisor < MinScaled)
        divisor *= 10;
    // Min and position are read before FDivisor changes, because both getters multiply by it; they
    // are then rescaled with the new divisor.
    const qint64 min = Min();
    const qint64 position = Position();
    FDivisor = divisor;
    ApplyScaled(min / FDivisor, Value / FDivisor, position / FDivisor);
}

void TBLProgressBar::SetMin(qint64 Value) {
    // Uses the current divisor unchanged; a minimum whose quotient lies outside int range is
    // clamped by ApplyScaled rather than getting a new divisor.
    ApplyScaled(Value / FDivisor, FProgressCtrl->maximum(), FProgressCtrl->value());
}

void TBLProgressBar::SetPosition(qint64 Value) {
    // The value is clamped against the inner bar's scaled range. A change smaller than the divisor
    // leaves the scaled value equal, so the method returns without touching the caption.
    const qint64 scaled = std::clamp<qint64>(Value / FDivisor, FProgressCtrl->minimum(), FProgressCtrl->maximum());
    if (scaled == FProgressCtrl->value())
        return;
    FProgressCtrl->setValue(int(scaled));
    UpdateCaption();
}

// Step counts scaled units: with divisor 100 and Step 10, the unscaled position grows by 1000.
void TBLProgressBar::StepIt() { SetPosition(Position() + qint64(FStep) * FDivisor); }

void TBLProgressBar::SetShowCaption(bool Value) {
    FShowCaption = Value;
    UpdateCaption();
}

TProgressBarOrientation TBLProgressBar::Orientation() const {
    return FProgressCtrl->orientation() == Qt::Vertical ? TProgressBarOrientation::pbVertical
                                                         : TProgressBarOrientation::pbHorizontal;
}

void TBLProgressBar::SetOrientation(TProgressBarOrientation Value) {
    FProgressCtrl->setOrientation(Value == TProgressBarOrientation::pbVertical ? Qt::Vertical : Qt::Horizontal);
}

void TBLProgressBar::SetUseXPThemes(bool Value) {
    FUseXPThemes = Value;
    ApplyThemeStyle();
    UpdateCaption();
}

void TBLProgressBar::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    // The unthemed caption colours come from this bar's palette, which the system theme changes.
    if (Event->type() == QEvent::PaletteChange)
        UpdateCaption();
}

// Qt's bar resets itself when its value falls outside a new range; the position is clamped here
// instead, as the caption expects.
void TBLProgressBar::ApplyScaled(qint64 ScaledMin, qint64 ScaledMax, qint64 ScaledPosition) {
    ScaledMin = std::clamp(ScaledMin, MinScaled, MaxScaled);
    // The maximum is clamped to at least the minimum, so the inner range is never inverted.
    ScaledMax = std::clamp(ScaledMax, ScaledMin, MaxScaled);
    FProgressCtrl->setRange(int(ScaledMin), int(ScaledMax));
    FProgressCtrl->setValue(int(std::clamp(ScaledPosition, ScaledMin, ScaledMax)));
    UpdateCaption();
}

void TBLProgressBar::ApplyThemeStyle() {
    // Without the theme the bar is framed like a sunken panel.
    if (!FUseXPThemes)
        FProgressCtrl->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid palette(mid); }"));
    else
        FProgressCtrl->setStyleSheet(QString());
}

// The percentage comes from the unscaled values, and the number of decimals grows with the range.
// Example: Min 0, Max 5000, Position 1234 gives a range of 5000, so one decimal, and 24.68 is
// shown as 24.7 % in an English locale. An empty range shows 0 %.
void TBLProgressBar::UpdateCaption() {
    if (!FShowCaption) {
        // With the caption hidden, an empty format makes the inner bar draw no text at all.
        FCaption.clear();
        FProgressCtrl->setFormat(FCaption);
        return;
    }
    const qint64 min = Min();
    const qint64 range = Max() - min;
    const double percent = range == 0 ? 0.0 : std::min(100.0, double(Position() - min) / double(range) * 100.0);
    const int decimals = range <= 1000 ? 0 : range <= 10000 ? 1 : 2;
    FCaption = QLocale().toString(percent, 'f', decimals) + QStringLiteral(" %");
    // Qt's bar expands %p, %v and %m in its format; the caption ends in "%" alone, which it keeps.
    FProgressCtrl->setFormat(FCaption);
    if (!IsThemeApplied()) {
        // Over the filled part the caption changes to the highlight's text colour.
        QPalette captionPalette = palette();
        // At 45 % or less, the caption is assumed to sit over the unfilled groove and takes the
        // button text colour; above that, it takes the highlight's text colour.
        const QColor colour = percent <= 45.0 ? palette().color(QPalette::ButtonText)
                                              : palette().color(QPalette::HighlightedText);
        captionPalette.setColor(QPalette::Text, colour);
        captionPalette.setColor(QPalette::WindowText, colour);
        captionPalette.setColor(QPalette::HighlightedText, colour);
        FProgressCtrl->setPalette(captionPalette);
    } else {
        // An empty palette lets the inner bar follow this one again.
        FProgressCtrl->setPalette(QPalette());
    }
}

// --- TBLBiAutoProgress ---

TBLBiAutoProgress::TBLBiAutoProgress(QWidget* AOwner, TClock Clock) : QFrame(AOwner), FClock(std::move(Clock)) {
    // An empty clock function is replaced by the steady clock, so Marquee can always call FClock.
    if (!FClock)
        FClock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        };
    setFrameShape(QFrame::NoFrame);
    FProgressColor = palette().color(QPalette::Highlight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FProgressCtrl = new TMarqueeBar(this);
    FProgressCtrl->setObjectName(QStringLiteral("ProgressCtrl"));
    layout->addWidget(FProgressCtrl);
    // The timer only triggers repaints; the marquee's place is computed from the clock on each
    // paint, so a late or missed tick does not shift it.
    FTimer = new QTimer(this);
    FTimer->setInterval(FStepTime);
    connect(FTimer, &QTimer::timeout, FProgressCtrl, qOverload<>(&QWidget::update));
    setFocusPolicy(Qt::NoFocus);
    FProgressCtrl->setFocusPolicy(Qt::NoFocus);
    SetAccessibleTexts(this, "!!Vorgang läuft", "!!Bitte warten, bis der Vorgang beendet ist");
    SetAccessibleTexts(FProgressCtrl, "!!Vorgang läuft", "!!Bitte warten, bis der Vorgang beendet ist");
}

void TBLBiAutoProgress::SetPercentFill(int Value) {
    // Each setter repaints, because the paint code reads these values through Marquee and Steps.
    FPercentFill = std::clamp(Value, 1, 99);
    FProgressCtrl->update();
}

void TBLBiAutoProgress::SetSteps(int Value) {
    FSteps = std::max(1, Value);
    FProgressCtrl->update();
}

void TBLBiAutoProgress::SetStepTime(int Value) {
    // Kept at 1 or more, because Marquee divides the elapsed milliseconds by it.
    FStepTime = std::max(1, Value);
    FTimer->setInterval(FStepTime);
}

void TBLBiAutoProgress::SetEnableAnimation(bool Value) {
    // Repeated calls with the same value keep the running start time.
    if (Value == FEnableAnimation)
        return;
    FEnableAnimation = Value;
    if (Value) {
        // Each switch-on restarts the marquee from the left edge.
        FStarted = FClock();
        FTimer->start();
    } else {
        FTimer->stop();
    }
    FProgressCtrl->update();
}

void TBLBiAutoProgress::SetProgressColor(const QColor& Value) {
    FProgressColor = Value;
    FProgressCtrl->update();
}

// Example with Steps 40 and PercentFill 20: fill is 8 and one cycle is 48 steps. After 10 steps,
// lead is 11, giving [3, 11). After 45 steps it gives [38, 40). After 47 steps it gives the empty
// [40, 40). After 48 steps lead is 1 again.
TBLBiAutoProgress::TMarquee TBLBiAutoProgress::Marquee() const {
    if (!FEnableAnimation)
        return {};
    // At least one step wide: Steps 3 at 20 % would otherwise give 0.
    const int fill = std::max(1, FSteps * FPercentFill / 100);
    const qint64 elapsedSteps = (FClock() - FStarted).count() / FStepTime;
    // The leading edge runs from the first step until the block has left the scale.
    const int lead = int(elapsedSteps % (FSteps + fill)) + 1;
    return {std::max(0, lead - fill), std::min(FSteps, lead)};
}
