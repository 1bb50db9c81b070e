// BLProgress.h: TBLProgressBar, a progress bar over a 64-bit range with a percentage caption, and
// TBLBiAutoProgress, the endless busy indicator of the form base. The bar keeps its values in an
// inner 32-bit Qt bar, scaled down by a power-of-ten divisor. Both carry an accessible name and
// description (translated with their window) and take no keyboard focus: there is nothing to press.
// GUI thread only; nothing raises.
#pragma once
#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>

class QProgressBar;
class QTimer;

enum class TProgressBarOrientation : int { pbHorizontal = 0, pbVertical = 1 };

class TBLProgressBar : public QWidget {
    Q_OBJECT
    // Published for the progress registry (TProgressList), which sets them by name.
    Q_PROPERTY(qint64 Max READ Max WRITE SetMax)
    Q_PROPERTY(qint64 Min READ Min WRITE SetMin)
    Q_PROPERTY(qint64 Position READ Position WRITE SetPosition)
public:
    explicit TBLProgressBar(QWidget* AOwner = nullptr);

    qint64 Max() const;
    // Chooses the divisor for the new range; minimum and position keep their values.
    void SetMax(qint64 Value);
    qint64 Min() const;
    void SetMin(qint64 Value);
    qint64 Position() const;
    // Clamped to [Min, Max].
    void SetPosition(qint64 Value);
    int Step() const { return FStep; }
    void SetStep(int Value) { FStep = Value; }
    void StepIt();
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool Value);
    TProgressBarOrientation Orientation() const;
    void SetOrientation(TProgressBarOrientation Value);
    bool UseXPThemes() const { return FUseXPThemes; }
    void SetUseXPThemes(bool Value);
    // Drawn by the style (the system theme) rather than framed with a fixed caption colour.
    bool IsThemeApplied() const { return FUseXPThemes; }

    qint64 Divisor() const { return FDivisor; }
    // The inner bar with the scaled values.
    QProgressBar* ProgressCtrl() const { return FProgressCtrl; }
    // The percentage text the bar shows; empty without ShowCaption.
    QString Caption() const { return FCaption; }

protected:
    void changeEvent(QEvent* Event) override;

private:
    void ApplyScaled(qint64 ScaledMin, qint64 ScaledMax, qint64 ScaledPosition);
    void ApplyThemeStyle();
    void UpdateCaption();

    QProgressBar* FProgressCtrl = nullptr;  // owned (child)
    qint64 FDivisor = 1;                    // >= 1, a power of ten
    int FStep = 10;
    bool FShowCaption = true;
    bool FUseXPThemes = true;
    QString FCaption;
};

class TBLBiAutoProgress : public QFrame {
    Q_OBJECT
public:
    // The milliseconds of a monotonic clock; the marquee's place is a function of it.
    using TClock = std::function<std::chrono::milliseconds()>;
    // Without Clock, a steady clock.
    explicit TBLBiAutoProgress(QWidget* AOwner = nullptr, TClock Clock = {});

    int PercentFill() const { return FPercentFill; }
    // Kept within 1..99.
    void SetPercentFill(int Value);
    int Steps() const { return FSteps; }
    void SetSteps(int Value);
    int StepTime() const { return FStepTime; }
    void SetStepTime(int Value);
    bool EnableAnimation() const { return FEnableAnimation; }
    void SetEnableAnimation(bool Value);
    QColor ProgressColor() const { return FProgressColor; }
    void SetProgressColor(const QColor& Value);
    bool UseXPThemes() const { return FUseXPThemes; }
    void SetUseXPThemes(bool Value) { FUseXPThemes = Value; }

    // The steps of the scale the marquee covers now, [First, Last); empty while not animated. It
    // enters at the left, one step per StepTime, and leaves completely at the right before it
    // starts again.
    struct TMarquee {
        int First = 0;
        int Last = 0;
    };
    TMarquee Marquee() const;
    QWidget* ProgressCtrl() const { return FProgressCtrl; }

private:
    QWidget* FProgressCtrl = nullptr;  // owned (child)
    QTimer* FTimer = nullptr;  // repaints once per step while animated
    TClock FClock;
    std::chrono::milliseconds FStarted{0};
    int FPercentFill = 20;
    int FSteps = 40;
    int FStepTime = 25;
    bool FEnableAnimation = false;
    QColor FProgressColor;
    bool FUseXPThemes = true;
};
