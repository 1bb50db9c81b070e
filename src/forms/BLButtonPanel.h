// BLButtonPanel.h: TBLButtonPanel, the bottom panel of the program's dialogs. It creates, names,
// captions and right-aligns the standard buttons of a dialog style and carries named custom buttons;
// TBLControlButton is one of its buttons. Lengths are design pixels (96 per inch) scaled to the
// screen. GUI thread only; misuse (a custom button name twice) raises Exception.
#pragma once
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

enum class TBLButtonType : int {
    btOK = 0, btAbbrechen = 1, btUebernehmen = 2, btEnde = 3, btSchliessen = 4, btZurueck = 5, btWeiter = 6,
    btStarten = 7, btCustom = 8
};
using TBLButtonTypes = std::uint16_t;  // bit n: the type with ordinal n
constexpr TBLButtonTypes BLButtonTypes(std::initializer_list<TBLButtonType> Types) {
    TBLButtonTypes set = 0;
    for (TBLButtonType type : Types)
        set = static_cast<TBLButtonTypes>(set | (1u << static_cast<int>(type)));
    return set;
}
constexpr bool Contains(TBLButtonTypes Set, TBLButtonType Type) { return (Set & (1u << static_cast<int>(Type))) != 0; }

enum class TBLDialogStyle : int { dsDialog = 0, dsWizard = 1, dsInfo = 2, dsCustom = 3 };

class TBLControlButton : public QPushButton {
    Q_OBJECT
public:
    explicit TBLControlButton(QWidget* AOwner = nullptr);
    TBLButtonType BtnType() const { return FBtnType; }
    // Caption, width and the cancel flag of the type.
    void SetBtnType(TBLButtonType Value);
    bool Gap() const { return FGap; }
    void SetGap(bool Value) { FGap = Value; }

private:
    TBLButtonType FBtnType = TBLButtonType::btCustom;
    bool FGap = false;  // a custom button keeps a wider gap to the next one
};

class TBLButtonPanel : public QWidget {
    Q_OBJECT
public:
    explicit TBLButtonPanel(QWidget* AOwner = nullptr);

    TBLDialogStyle DialogStyle() const { return FDialogStyle; }
    // Frees the standard buttons (custom ones stay) and creates those the style offers.
    void SetDialogStyle(TBLDialogStyle Value);
    bool ButtonTypExists(TBLButtonType Type) const { return Contains(FOfferedTypes, Type); }
    TBLButtonTypes ButtonsVisible() const { return FButtonsVisible; }
    void SetButtonsVisible(TBLButtonTypes Value);
    bool CustomButtonsLeft() const { return FCustomButtonsLeft; }
    void SetCustomButtonsLeft(bool Value);

    TBLControlButton* GetButton(TBLButtonType Type) const;
    TBLControlButton* GetCustomButton(const QString& Name) const;
    bool CustomButtonExists(const QString& Name) const { return GetCustomButton(Name) != nullptr; }
    // Width in design pixels; raises when a custom button of that name exists.
    TBLControlButton* AddCustomButton(const QString& Name, const QString& Caption, bool Gap, int Width,
                                      std::function<void()> OnClick = {});
    bool DeleteCustomButton(const QString& Name);
    void ActivateButton(TBLButtonType Type, bool Visible);
    void ActivateButtons(TBLButtonTypes Types, bool Visible);
    // Names "all" stands for every custom button.
    void ActivateCustomButton(const QString& Name, bool Visible);
    void ActivateCustomButtons(const QStringList& Names, bool Visible);
    void SetAllButtonsEnabled(bool Value);
    void SetDefaultButton(TBLButtonType Type, const QString& Name = {});
    void DeactivateDefaultButton();
    // 16 + the widths and gaps of all buttons, visible or not.
    int MinimumWidth() const;
    void ArrangeButtons();
    // The inner panel the buttons stand on.
    QWidget* PanelUnten() const { return FPanelUnten; }

    void SetOnClick(TBLButtonType Type, std::function<void()> Handler);
    void SetOnClickOk(std::function<void()> Handler) { SetOnClick(TBLButtonType::btOK, std::move(Handler)); }
    void SetOnClickAbbrechen(std::function<void()> Handler) { SetOnClick(TBLButtonType::btAbbrechen, std::move(Handler)); }
    void SetOnClickSchliessen(std::function<void()> Handler) { SetOnClick(TBLButtonType::btSchliessen, std::move(Handler)); }
    void SetOnClickWeiter(std::function<void()> Handler) { SetOnClick(TBLButtonType::btWeiter, std::move(Handler)); }
    void SetOnClickZurueck(std::function<void()> Handler) { SetOnClick(TBLButtonType::btZurueck, std::move(Handler)); }
    void SetOnClickStarten(std::function<void()> Handler) { SetOnClick(TBLButtonType::btStarten, std::move(Handler)); }
    void SetOnClickUebernehmen(std::function<void()> Handler) { SetOnClick(TBLButtonType::btUebernehmen, std::move(Handler)); }
    void SetOnClickEnde(std::function<void()> Handler) { SetOnClick(TBLButtonType::btEnde, std::move(Handler)); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    TBLControlButton* CreateControlButton(TBLButtonType Type);
    void PostArrange();
    void Clicked(TBLControlButton* Button);

    TBLDialogStyle FDialogStyle = TBLDialogStyle::dsDialog;
    TBLButtonTypes FOfferedTypes = 0;
    TBLButtonTypes FButtonsVisible = 0;
    bool FCustomButtonsLeft = false;
    bool FArrangePosted = false;
    QWidget* FBevel = nullptr;       // child: the line at the top
    QWidget* FPanelUnten = nullptr;  // child: holds the buttons
    std::vector<TBLControlButton*> FButtonList;  // children of FPanelUnten, in creation order
    std::function<void()> FOnClick[8];           // per standard type
};
