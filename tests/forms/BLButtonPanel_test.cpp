// TBLButtonPanel: where the standard and custom buttons stand in each dialog style, and their names.
#include "TestSupport.h"
#include "forms/BLButtonPanel.h"
#include "forms/BLForms.h"
#include "util/Exception.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

// Geometry rows are in design pixels; the offscreen screen has 96 pixels per inch.
class TBLButtonPanelTest : public testing::Test {
protected:
    // The first assertion keeps the scale at 1:1, so expected coordinates are design pixels.
    // ArrangeButtons waits until the bottom panel has its full 400 pixels, because buttons are
    // placed against that width.
    void SetUp() override {
        ASSERT_EQ(TBLForm::MulDivPixelsPerInch(100), 100) << "the rows below assume 96 pixels per inch";
        FPanel = std::make_unique<TBLButtonPanel>();
        FPanel->resize(400, 40);
        FPanel->show();
        ASSERT_TRUE(WaitFor([&] { return FPanel->PanelUnten()->width() == 400; }));
        FPanel->ArrangeButtons();
    }
    // GetButton gives nullptr for types the current style lacks, so Left suits only buttons that
    // exist.
    int Left(TBLButtonType Type) const { return FPanel->GetButton(Type)->x(); }
    std::unique_ptr<TBLButtonPanel> FPanel;
};

TEST_F(TBLButtonPanelTest, DialogStyleStandsRightAlignedWithOkLeftmost) {
    using enum TBLButtonType;
    // Buttons are packed from the right with an 8-pixel margin and 4-pixel gaps. Apply (81 wide)
    // ends at 392 = 400 - 8, Cancel ends at 307 and Ok at 228, so both are 75 wide. The minimum
    // width is both margins plus each button with its gap.
    EXPECT_EQ(Left(btUebernehmen), 311);
    EXPECT_EQ(Left(btAbbrechen), 232);
    EXPECT_EQ(Left(btOK), 153);
    EXPECT_EQ(FPanel->GetButton(btUebernehmen)->width(), 81);
    EXPECT_EQ(FPanel->MinimumWidth(), 16 + 79 + 79 + 85);
    // Names follow the type position, not the caption.
    struct Row { const char* Name; TBLButtonType Type; QString ObjectName; QString Caption; };
    const Row rows[] = {
        {"ok", btOK, "btnOk", "Ok"},
        {"cancel", btAbbrechen, "btnAbbrechen", "Abbrechen"},
        {"apply", btUebernehmen, "btnSchliessen", "Übernehmen"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(FPanel->GetButton(row.Type)->objectName(), row.ObjectName);
        EXPECT_EQ(FPanel->GetButton(row.Type)->text(), row.Caption);
    }
    EXPECT_TRUE(FPanel->GetButton(btOK)->isDefault());
    EXPECT_TRUE(TBLForm::IsCancelButton(FPanel->GetButton(btAbbrechen)));
}

TEST_F(TBLButtonPanelTest, HidingCancelMovesOkNextToApply) {
    // Deactivating re-packs the visible buttons, so Ok takes Cancel's slot at 232; reactivating
    // returns it to 153.
    FPanel->ActivateButton(TBLButtonType::btAbbrechen, false);
    EXPECT_EQ(Left(TBLButtonType::btOK), 311 - 4 - 75);
    EXPECT_FALSE(Contains(FPanel->ButtonsVisible(), TBLButtonType::btAbbrechen));
    FPanel->ActivateButton(TBLButtonType::btAbbrechen, true);
    EXPECT_EQ(Left(TBLButtonType::btOK), 153);
}

TEST_F(TBLButtonPanelTest, CustomButtonsRunFromTheLeftWithTheirGap) {
    // Custom buttons are keyed by name and stand 36 pixels apart instead of 4, and the leading
    // marker of a caption is dropped.
    TBLControlButton* first = FPanel->AddCustomButton("btnErster", "!!Erster", true, 60);
    TBLControlButton* second = FPanel->AddCustomButton("btnZweiter", "!!Zweiter", false, 70);
    // Right of the standard buttons first: they continue leftwards from Ok.
    EXPECT_EQ(first->x(), 153 - 4 - 60);
    EXPECT_EQ(second->x(), first->x() - 36 - 70);
    // Moved left, they run rightwards from the 8-pixel margin in the order added: 8, then 8 + 60 +
    // 36.
    FPanel->SetCustomButtonsLeft(true);
    EXPECT_EQ(first->x(), 8);
    EXPECT_EQ(second->x(), 8 + 60 + 36);
    EXPECT_EQ(first->text(), "Erster");
    // A duplicate name throws, and deleting returns true whether or not the name exists.
    EXPECT_THROW(FPanel->AddCustomButton("btnErster", "x", false, 10), Exception);
    EXPECT_TRUE(FPanel->DeleteCustomButton("btnErster"));
    EXPECT_FALSE(FPanel->CustomButtonExists("btnErster"));
    EXPECT_TRUE(FPanel->DeleteCustomButton("btnErster"));  // absent counts as done
}

TEST_F(TBLButtonPanelTest, SwitchingToInfoStyleKeepsCustomButtons) {
    FPanel->AddCustomButton("btnDrucken", "Drucken", false, 75);
    // The info style keeps only Ok, now at the right edge (317); the custom button survives the
    // switch and stands 4 pixels left of it.
    FPanel->SetDialogStyle(TBLDialogStyle::dsInfo);
    EXPECT_EQ(FPanel->GetButton(TBLButtonType::btUebernehmen), nullptr);
    EXPECT_EQ(FPanel->GetButton(TBLButtonType::btAbbrechen), nullptr);
    EXPECT_TRUE(FPanel->CustomButtonExists("btnDrucken"));
    EXPECT_EQ(Left(TBLButtonType::btOK), 400 - 8 - 75);
    EXPECT_EQ(FPanel->GetCustomButton("btnDrucken")->x(), 317 - 4 - 75);
}
