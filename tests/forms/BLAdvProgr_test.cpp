// TBLProgress reporting its positions with a stop flag, and TProgressList setting the progress
// properties of registered control classes by name.
#include "TestSupport.h"
#include "forms/BLAdvProgr.h"
#include "forms/BLProgress.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(TBLProgress, ReportsEachPositionAndTakesTheStopRequest) {
    TBLProgress progress;
    progress.setObjectName(QStringLiteral("Kopieren"));
    // The maximum of 300 is passed to the callback as Max.
    progress.SetMax(300);
    std::vector<qint64> reported;
    // The callback receives a pointer to the stop flag, the object's name, the maximum and the
    // position. Setting *Stop asks the caller to stop.
    progress.SetOnProgress([&](bool* Stop, const QString& Name, qint64 Max, qint64 Position) {
        EXPECT_EQ(Name, QStringLiteral("Kopieren"));
        EXPECT_EQ(Max, 300);
        reported.push_back(Position);
        // Stop is first set at 200, after both positions were reported, and Stop() still reads
        // true afterwards.
        if (Position >= 200)
            *Stop = true;
    });
    for (int position : {100, 200})
        progress.SetPosition(position);
    EXPECT_EQ(reported, (std::vector<qint64>{100, 200}));
    EXPECT_EQ(progress.Position(), 200);
    EXPECT_TRUE(progress.Stop());
}

// A progress control with other property names and a 64-bit position, as a caller might register.
class TOtherProgress : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Gesamt MEMBER FGesamt)
    Q_PROPERTY(qint64 Stand MEMBER FStand)
    Q_PROPERTY(QString Text MEMBER FText)
public:
    // MEMBER properties let the list write these fields by property name: an int, a 64-bit integer
    // and a text.
    int FGesamt = 0;
    qint64 FStand = 0;
    QString FText;
};

// Registered nowhere on its own, so any lookup has to go through its base class.
class TDerivedProgress : public TBLProgress {
    Q_OBJECT
};

TEST(TProgressList, TheProcessWideListKnowsTBLProgress) {
    TBLProgress progress;
    // The free functions use the process-wide list, in which TBLProgress is already registered.
    SetProgressMax(&progress, 500);
    SetProgressMin(&progress, 10);
    EXPECT_TRUE(SetProgressPosition(&progress, 250));
    EXPECT_EQ(progress.Max(), 500);
    EXPECT_EQ(progress.Min(), 10);
    EXPECT_EQ(progress.Position(), 250);
    // A class derived from a registered one is found through its base.
    TDerivedProgress derived;
    EXPECT_TRUE(SetProgressPosition(&derived, 7));
    EXPECT_EQ(derived.Position(), 7);
}

TEST(TProgressList, SetsOnlyRegisteredIntegerProperties) {
    TProgressList list;
    // The names are given as maximum, minimum, then progress property. The minimum here names the
    // text property, so writes to it must fail.
    list.Add(&TOtherProgress::staticMetaObject, QStringLiteral("Gesamt"), QStringLiteral("Text"),
             QStringLiteral("Stand"));
    // The bar's minimum name "Fehlt" names no property of the class, so ppMin fails there.
    list.Add(&TBLProgressBar::staticMetaObject, QStringLiteral("Max"), QStringLiteral("Fehlt"),
             QStringLiteral("Position"));
    TOtherProgress other;
    TBLProgressBar bar;
    TBLProgress unregistered;
    struct TRow {
        const char* Name;
        QObject* Control;
        TProgressProperty Which;
        qint64 Value;
        bool Result;
    };
    // 5000000000 and 10000000000 exceed 32 bits, and they must arrive intact in 64-bit properties.
    const TRow rows[] = {
        {"an integer property", &other, TProgressProperty::ppMax, 1000, true},
        {"a 64-bit property", &other, TProgressProperty::ppProgress, 5000000000LL, true},
        {"a text property is left alone", &other, TProgressProperty::ppMin, 3, false},
        {"the bar's 64-bit maximum", &bar, TProgressProperty::ppMax, 10000000000LL, true},
        {"the bar's 64-bit position", &bar, TProgressProperty::ppProgress, 5000000000LL, true},
        {"a property the class lacks", &bar, TProgressProperty::ppMin, 5, false},
        {"a class that is not registered here", &unregistered, TProgressProperty::ppMax, 5, false},
        {"no control", nullptr, TProgressProperty::ppMax, 5, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(list.SetControlProperty(row.Control, row.Which, row.Value), row.Result);
    }
    EXPECT_EQ(other.FGesamt, 1000);
    EXPECT_EQ(other.FStand, 5000000000LL);
    // The text stays empty, because the write to the minimum was refused.
    EXPECT_TRUE(other.FText.isEmpty());
    EXPECT_EQ(bar.Max(), 10000000000LL);
    EXPECT_EQ(bar.Position(), 5000000000LL);
    // The unregistered control keeps its maximum of 100, so the refused write changed nothing.
    EXPECT_EQ(unregistered.Max(), 100);
}

TEST(TProgressList, FindClassTakesTheLastMatchAndRemoveTakesDerivedEntries) {
    TProgressList list;
    // The base class is at index 0, the other class at 1 and the derived class at 2.
    list.Add(&TBLProgress::staticMetaObject, "Max", "Min", "Position");
    list.Add(&TOtherProgress::staticMetaObject, "Gesamt", "Gesamt", "Stand");
    list.Add(&TDerivedProgress::staticMetaObject, "Max", "Min", "Position");
    struct TRow {
        const char* Name;
        const QMetaObject* Class;
        int Index;
    };
    // The derived class finds its own entry at index 2, the last match. The base class finds only
    // index 0, because a derived entry does not match its base.
    const TRow rows[] = {
        {"the derived class's own entry, registered last", &TDerivedProgress::staticMetaObject, 2},
        {"the base class does not match its derived entry", &TBLProgress::staticMetaObject, 0},
        {"another class", &TOtherProgress::staticMetaObject, 1},
        {"an unregistered class", &TBLProgressBar::staticMetaObject, -1},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(list.FindClass(row.Class), row.Index);
    }
    // Removing the base also removes the derived entry, so 3 entries become 1 and the other class
    // moves to index 0.
    list.Remove(&TBLProgress::staticMetaObject);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.FindClass(&TDerivedProgress::staticMetaObject), -1);
    EXPECT_EQ(list.FindClass(&TOtherProgress::staticMetaObject), 0);
}

}  // namespace

#include "BLAdvProgr_test.moc"
