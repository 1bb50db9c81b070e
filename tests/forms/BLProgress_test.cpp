// TBLProgressBar over 64-bit ranges and its caption, TBLBiAutoProgress's marquee driven by a test
// clock, and the accessible texts of both in the display language.
#include "TestSupport.h"
#include "errors/LanguageTestSupport.h"
#include "errors/_LanguageDLL.h"
#include "forms/BLProgress.h"

#include <QDir>
#include <QLocale>
#include <QProgressBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Builds the expected caption in the current locale. The point in the digits becomes the locale's
// decimal point, followed by a space and a percent sign, so 12.3 reads 12,3 % where the comma is
// the separator.
QString Percent(const char* Digits) {
    return QString::fromLatin1(Digits).replace(u'.', QLocale().decimalPoint()) + QStringLiteral(" %");
}

TEST(TBLProgressBar, DivisorKeepsTheInnerBarWithin32Bits) {
    struct TRow {
        const char* Name;
        qint64 Max;
        qint64 Divisor;
        int InnerMax;
    };
    // Up to 2147483647 the divisor stays 1. Above that it grows by powers of ten until Max /
    // Divisor fits in 32 bits, truncating: 2147483648 / 10 = 214748364, and 4294967296000 needs
    // 10000 because / 1000 gives 4294967296. Max() is rebuilt as inner maximum times divisor, so
    // it can come back smaller than set, for example 2147483640 for 2147483648.
    const TRow rows[] = {
        {"default range", 100, 1, 100},
        {"largest 32-bit value", 2147483647LL, 1, 2147483647},
        {"one beyond 32 bits", 2147483648LL, 10, 214748364},
        {"ten thousand million", 10000000000LL, 10, 1000000000},
        {"a thousand times 2^32", 4294967296000LL, 10000, 429496729},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TBLProgressBar bar;
        bar.SetMax(row.Max);
        EXPECT_EQ(bar.Divisor(), row.Divisor);
        EXPECT_EQ(bar.ProgressCtrl()->maximum(), row.InnerMax);
        EXPECT_EQ(bar.Max(), qint64(row.InnerMax) * row.Divisor);
    }
}

TEST(TBLProgressBar, CaptionShowsThePercentageWithDecimalsByRange) {
    struct TRow {
        const char* Name;
        qint64 Min;
        qint64 Max;
        qint64 Position;
        QString Caption;
    };
    // Decimals depend on the range Max - Min: none up to 1000, one up to 10000, two above that.
    // The percentage is Position - Min over the range, so 150 in 100..200 gives 50. An empty range
    // shows 0, and positions outside the range are clamped first.
    const TRow rows[] = {
        {"range up to 1000: no decimals", 0, 500, 250, Percent("50")},
        {"range of exactly 1000", 0, 1000, 333, Percent("33")},
        {"range 1001 to 10000: one decimal", 0, 5000, 2500, Percent("50.0")},
        {"range of exactly 10000", 0, 10000, 1234, Percent("12.3")},
        {"range of 10001: two decimals", 0, 10001, 1234, Percent("12.34")},
        {"64-bit range", 0, 10000000000LL, 5000000000LL, Percent("50.00")},
        {"minimum above zero", 100, 200, 150, Percent("50")},
        {"empty range", 0, 0, 0, Percent("0")},
        {"position below the minimum shows the minimum", 100, 200, 20, Percent("0")},
        {"position above the maximum shows the maximum", 0, 200, 900, Percent("100")},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TBLProgressBar bar;
        bar.SetMax(row.Max);
        bar.SetMin(row.Min);
        bar.SetPosition(row.Position);
        EXPECT_EQ(bar.Caption(), row.Caption);
        // Qt's bar shows no text over an empty range (it turns into a busy indicator there).
        if (row.Max > row.Min) {
            EXPECT_EQ(bar.ProgressCtrl()->text(), row.Caption);
        }
        EXPECT_EQ(bar.Position(), std::clamp(row.Position, row.Min, row.Max));
    }
}

TEST(TBLProgressBar, NewDivisorKeepsMinimumAndPosition) {
    TBLProgressBar bar;
    bar.SetMax(1000);
    bar.SetMin(200);
    bar.SetPosition(700);
    // 50000000000 needs divisor 100, since / 10 would leave 5000000000, beyond 32 bits. Minimum
    // and position are kept in outer units through the change.
    bar.SetMax(50000000000LL);
    EXPECT_EQ(bar.Divisor(), 100);
    EXPECT_EQ(bar.Min(), 200);
    EXPECT_EQ(bar.Position(), 700);
    // Back to a small range: the position stays where it was, not reset by Qt's bar.
    bar.SetPosition(30000000000LL);
    // The divisor goes back to 1 and the position 30000000000 is clamped to the new maximum. The
    // range 40000 - 200 is above 10000, so the caption has two decimals.
    bar.SetMax(40000);
    EXPECT_EQ(bar.Divisor(), 1);
    EXPECT_EQ(bar.Position(), 40000);
    EXPECT_EQ(bar.Caption(), Percent("100.00"));
}

TEST(TBLProgressBar, StepItAdvancesByStepInInnerUnits) {
    TBLProgressBar bar;
    bar.SetMax(10000000000LL);
    // Steps count in inner units: with divisor 10 for this range, each StepIt adds 25 * 10 = 250.
    bar.SetStep(25);
    bar.StepIt();
    EXPECT_EQ(bar.Position(), 250);
    bar.StepIt();
    EXPECT_EQ(bar.Position(), 500);
}

TEST(TBLProgressBar, CaptionFollowsShowCaption) {
    TBLProgressBar bar;
    bar.SetPosition(40);
    bar.SetShowCaption(false);
    EXPECT_TRUE(bar.Caption().isEmpty());
    bar.SetShowCaption(true);
    EXPECT_EQ(bar.Caption(), Percent("40"));
}

TEST(TBLProgressBar, UnthemedCaptionTurnsToHighlightTextAbove45Percent) {
    TBLProgressBar bar;
    bar.SetUseXPThemes(false);
    // Without themes, the caption colour switches at 45 %: ButtonText up to it, HighlightedText
    // from 46 % on.
    bar.SetPosition(45);
    EXPECT_EQ(bar.ProgressCtrl()->palette().color(QPalette::Text), QPalette().color(QPalette::ButtonText));
    bar.SetPosition(46);
    EXPECT_EQ(bar.ProgressCtrl()->palette().color(QPalette::Text), QPalette().color(QPalette::HighlightedText));
    // A new theme (here: the bar's palette) gives the caption its colours at once.
    QPalette dark = bar.palette();
    dark.setColor(QPalette::HighlightedText, Qt::yellow);
    bar.setPalette(dark);
    EXPECT_EQ(bar.ProgressCtrl()->palette().color(QPalette::Text), QColor(Qt::yellow));
}

// A clock the test moves by hand.
struct TTestClock {
    // The clock starts at 1000 ms, and Function's lambda holds this, so the clock must outlive the
    // control it is given to.
    std::chrono::milliseconds Now{1000};
    TBLBiAutoProgress::TClock Function() {
        return [this] { return Now; };
    }
};

TEST(TBLBiAutoProgress, MarqueeCrossesTheScaleOneStepPerStepTime) {
    TTestClock clock;
    TBLBiAutoProgress busy(nullptr, clock.Function());
    // Defaults: 40 steps, 20 % fill (8 steps), 25 ms per step.
    EXPECT_EQ(busy.Marquee().Last, 0) << "no marquee before the animation is on";
    // Elapsed time counts from 1000 ms, the clock's time when the control was made and the
    // animation switched on, so each row sets 1000 plus its elapsed time.
    busy.SetEnableAnimation(true);
    struct TRow {
        const char* Name;
        int ElapsedMs;
        int First;
        int Last;
    };
    // The rows fit s = elapsed / 25 in whole steps, with Last = min(s + 1, 40) and First = max(0,
    // s + 1 - 8). At 500 ms, s = 20 gives 13..21; at 1100 ms, s = 44 gives 37..40. The cycle is 40
    // + 8 = 48 steps, so at 1200 ms it starts again at 0..1.
    const TRow rows[] = {
        {"enters at the left", 0, 0, 1},
        {"still within the first step", 24, 0, 1},
        {"grows one step per step time", 25, 0, 2},
        {"full size", 7 * 25, 0, 8},
        {"moves on at full size", 20 * 25, 13, 21},
        {"reaches the right end", 39 * 25, 32, 40},
        {"leaves at the right", 44 * 25, 37, 40},
        {"starts again after leaving", 48 * 25, 0, 1},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        clock.Now = std::chrono::milliseconds(1000 + row.ElapsedMs);
        EXPECT_EQ(busy.Marquee().First, row.First);
        EXPECT_EQ(busy.Marquee().Last, row.Last);
    }
    busy.SetEnableAnimation(false);
    EXPECT_EQ(busy.Marquee().Last, 0);
}

TEST(TBLBiAutoProgress, PercentFillStaysWithin1To99) {
    struct TRow {
        const char* Name;
        int Value;
        int Stored;
    };
    const TRow rows[] = {{"zero", 0, 1}, {"negative", -5, 1}, {"in range", 35, 35}, {"100", 100, 99}};
    TBLBiAutoProgress busy;
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        busy.SetPercentFill(row.Value);
        EXPECT_EQ(busy.PercentFill(), row.Stored);
    }
}

TEST(TBLBiAutoProgress, MarqueeSizeFollowsPercentFillAndSteps) {
    TTestClock clock;
    TBLBiAutoProgress busy(nullptr, clock.Function());
    busy.SetSteps(100);
    busy.SetPercentFill(50);
    busy.SetStepTime(10);
    busy.SetEnableAnimation(true);
    // 100 steps at 50 % give a 50-step marquee. 700 ms at 10 ms per step is s = 70, so Last = 71
    // and First = 71 - 50 = 21.
    clock.Now += std::chrono::milliseconds(70 * 10);
    EXPECT_EQ(busy.Marquee().First, 21);
    EXPECT_EQ(busy.Marquee().Last, 71);
}

TEST(ProgressControls, AccessibleTextsFollowTheDisplayLanguage) {
    TLanguageFolder folder;
    folder.AddProgramLibraries();
    // Installs the program's language libraries so that SetLanguage finds the English and French
    // texts.
    folder.Install();
    SetLanguage(QStringLiteral("EN"));
    QWidget window;
    auto* bar = new TBLProgressBar(&window);
    auto* busy = new TBLBiAutoProgress(&window);
    EXPECT_EQ(bar->ProgressCtrl()->accessibleName(), QStringLiteral("Progress"));
    EXPECT_EQ(bar->ProgressCtrl()->accessibleDescription(), QStringLiteral("Shows how far the operation has progressed"));
    EXPECT_EQ(busy->ProgressCtrl()->accessibleName(), QStringLiteral("Operation in progress"));
    SetLanguage(QStringLiteral("FR"));
    // TranslateComponentTree carries the new language into the widgets already made.
    TranslateComponentTree(&window);
    EXPECT_EQ(bar->accessibleName(), QStringLiteral("Progression"));
    EXPECT_EQ(busy->ProgressCtrl()->accessibleDescription(),
              QStringLiteral("Veuillez patienter jusqu'à la fin de l'opération"));
}

TEST(ProgressControls, TakeNoKeyboardFocus) {
    // Nothing to press: a Tab from the button before them goes on to the next button.
    TBLProgressBar bar;
    TBLBiAutoProgress busy;
    // Both the outer controls and their inner Qt bars are checked, since either one could take
    // focus.
    const QWidget* controls[] = {&bar, bar.ProgressCtrl(), &busy, busy.ProgressCtrl()};
    for (const QWidget* control : controls) {
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_EQ(control->focusPolicy(), Qt::NoFocus);
    }
}

TEST(ProgressControls, Screenshot) {
    QWidget window;
    window.resize(360, 70);
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new TBLProgressBar(&window);
    bar->SetMax(10000000000LL);
    // 61.8 % over a 64-bit range and a marquee 20 steps in (13..21) give a fixed picture.
    bar->SetPosition(6180000000LL);
    TTestClock clock;
    auto* busy = new TBLBiAutoProgress(&window, clock.Function());
    busy->SetEnableAnimation(true);
    clock.Now += std::chrono::milliseconds(20 * 25);
    layout->addWidget(bar);
    layout->addWidget(busy);
    ASSERT_TRUE(QDir().mkpath(BL_SCREENSHOTS_DIR));
    EXPECT_TRUE(window.grab().save(QStringLiteral(BL_SCREENSHOTS_DIR "/progress_controls.png")));
}

}  // namespace
