/*
 * Builds the bottom button strip of a dialog: a one-pixel separator above an inner panel that
 * holds the buttons. The dialog style decides which standard button types may exist. Setting it
 * deletes the standard buttons, creates those of the offered types and lays them out. Standard
 * buttons are placed right to left in a fixed order, and custom buttons after them or from the
 * left edge. Resizes and show or hide events of watched widgets post one queued relayout, so
 * several changes in one event-loop pass lead to a single ArrangeButtons.
 */
#include "forms/BLButtonPanel.h"

#include <QEvent>
#include <QVBoxLayout>

#include "errors/_LanguageDLL.h"
#include "forms/BLForms.h"
#include "util/Exception.h"

namespace {

// Design-resolution pixel sizes; every use passes them through Scaled first.
constexpr int PanelHeight = 40;
constexpr int ButtonTop = 7;
constexpr int ButtonHeight = 25;
constexpr int ButtonGap = 4;
constexpr int WideGap = 36;
constexpr int EdgeMargin = 8;

struct TButtonTypeInfo {
    const char* Caption;
    int Width;
    const char* Name;  // by type position, so the names do not follow the captions from the third on
};
// Indexed by the numeric value of TBLButtonType, so the rows must stay in enum order. The captions
// are marked German texts for Translate, and the last row serves custom buttons, whose caption and
// name AddCustomButton replaces.
constexpr TButtonTypeInfo ButtonTypeInfo[9] = {
    {"!!Ok", 75, "btnOk"},           {"!!Abbrechen", 75, "btnAbbrechen"}, {"!!Übernehmen", 81, "btnSchliessen"},
    {"!!Abbrechen", 75, "btnWeiter"}, {"!!Schließen", 75, "btnZurueck"},  {"!!< Zurück", 75, "btnStarten"},
    {"!!Weiter >", 75, "btnUebernehmen"}, {"!!Starten", 89, "btnEnde"}, {"::", 75, "btnCustom"},
};

// Buttons are placed right to left in this order, so btStarten ends rightmost and btOK leftmost
// among the standard buttons. btCustom is absent because custom buttons are placed separately.
constexpr TBLButtonType ArrangeOrder[] = {TBLButtonType::btStarten, TBLButtonType::btWeiter, TBLButtonType::btZurueck,
                                          TBLButtonType::btSchliessen, TBLButtonType::btEnde, TBLButtonType::btUebernehmen,
                                          TBLButtonType::btAbbrechen, TBLButtonType::btOK};

// dsCustom and any unmatched value get 0x1FF, which sets all nine low bits.
TBLButtonTypes OfferedTypes(TBLDialogStyle Style) {
    using enum TBLButtonType;
    switch (Style) {
    case TBLDialogStyle::dsDialog: return BLButtonTypes({btOK, btAbbrechen, btUebernehmen, btCustom});
    case TBLDialogStyle::dsWizard: return BLButtonTypes({btUebernehmen, btEnde, btSchliessen, btZurueck, btWeiter, btStarten, btCustom});
    case TBLDialogStyle::dsInfo: return BLButtonTypes({btOK, btCustom});
    case TBLDialogStyle::dsCustom: break;
    }
    return 0x1FF;
}

int Scaled(int Value, const QWidget* Widget) { return TBLForm::MulDivPixelsPerInch(Value, Widget); }

}  // namespace

TBLControlButton::TBLControlButton(QWidget* AOwner) : QPushButton(AOwner) {
    // Starts at x 0 with the design size; ArrangeButtons of the panel sets the real position.
    setGeometry(0, Scaled(ButtonTop, this), Scaled(75, this), Scaled(ButtonHeight, this));
}

void TBLControlButton::SetBtnType(TBLButtonType Value) {
    FBtnType = Value;
    const TButtonTypeInfo& info = ButtonTypeInfo[static_cast<int>(Value)];
    // The caption comes from the type table and is shown in the current language or without its
    // mark; the width comes from the same row.
    setText(Translate(QString::fromUtf8(info.Caption)));
    resize(Scaled(info.Width, this), height());
    if (Value == TBLButtonType::btAbbrechen)
        TBLForm::SetCancelButton(this, true);
}

// The height is fixed. The inner panel is watched so that its resizes trigger a relayout.
TBLButtonPanel::TBLButtonPanel(QWidget* AOwner) : QWidget(AOwner) {
    setFixedHeight(Scaled(PanelHeight, this));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FBevel = new QWidget(this);
    FBevel->setFixedHeight(1);
    FBevel->setAutoFillBackground(true);
    FBevel->setBackgroundRole(QPalette::Mid);
    FPanelUnten = new QWidget(this);
    FPanelUnten->setObjectName(QStringLiteral("PanelUnten"));
    FPanelUnten->installEventFilter(this);
    layout->addWidget(FBevel);
    layout->addWidget(FPanelUnten, 1);
    // Starts in dialog style, which creates that style's buttons at once.
    SetDialogStyle(TBLDialogStyle::dsDialog);
}

void TBLButtonPanel::SetDialogStyle(TBLDialogStyle Value) {
    FDialogStyle = Value;
    FOfferedTypes = OfferedTypes(Value);
    // Custom buttons survive a style change. Standard buttons are deleted because
    // CreateControlButton would otherwise hand back the existing button of a type, and buttons of
    // the old style would remain.
    std::erase_if(FButtonList, [](TBLControlButton* button) {
        if (button->BtnType() == TBLButtonType::btCustom)
            return false;
        delete button;
        return true;
    });
    // Walks type values from btOK to btStarten; btCustom is never created here.
    for (int type = static_cast<int>(TBLButtonType::btOK); type <= static_cast<int>(TBLButtonType::btStarten); ++type)
        CreateControlButton(static_cast<TBLButtonType>(type));
    ArrangeButtons();
}

TBLControlButton* TBLButtonPanel::CreateControlButton(TBLButtonType Type) {
    using enum TBLButtonType;
    // A type the style does not offer yields nullptr. A standard type exists at most once; custom
    // buttons can exist any number of times.
    if (!ButtonTypExists(Type))
        return nullptr;
    if (Type != btCustom) {
        if (TBLControlButton* existing = GetButton(Type))
            return existing;
    }
    auto* button = new TBLControlButton(FPanelUnten);
    button->SetBtnType(Type);
    button->setObjectName(QString::fromLatin1(ButtonTypeInfo[static_cast<int>(Type)].Name));
    button->setAutoDefault(false);
    if (Type == btOK || Type == btWeiter)
        button->setDefault(true);
    if (Type == btEnde || Type == btSchliessen)
        TBLForm::SetCancelButton(button, true);
    // Standard clicks are routed through FOnClick by type; AddCustomButton connects a custom
    // button's handler directly.
    connect(button, &QPushButton::clicked, this, [this, button] { Clicked(button); });
    // The filter sees each button's ShowToParent and HideToParent, so a change of visibility
    // relayouts the panel.
    button->installEventFilter(this);
    FButtonsVisible = static_cast<TBLButtonTypes>(FButtonsVisible | BLButtonTypes({Type}));
    FButtonList.push_back(button);
    button->show();
    return button;
}

void TBLButtonPanel::Clicked(TBLControlButton* Button) {
    const int type = static_cast<int>(Button->BtnType());
    // type < 8 leaves out btCustom, the last table row, whose handlers are never stored in
    // FOnClick.
    if (type < 8 && FOnClick[type])
        FOnClick[type]();
}

void TBLButtonPanel::SetOnClick(TBLButtonType Type, std::function<void()> Handler) {
    if (Type != TBLButtonType::btCustom)
        FOnClick[static_cast<int>(Type)] = std::move(Handler);
}

TBLControlButton* TBLButtonPanel::GetButton(TBLButtonType Type) const {
    for (TBLControlButton* button : FButtonList)
        if (button->BtnType() == Type)
            return button;
    return nullptr;
}

TBLControlButton* TBLButtonPanel::GetCustomButton(const QString& Name) const {
    for (TBLControlButton* button : FButtonList)
        if (button->BtnType() == TBLButtonType::btCustom && button->objectName() == Name)
            return button;
    return nullptr;
}

TBLControlButton* TBLButtonPanel::AddCustomButton(const QString& Name, const QString& Caption, bool Gap, int Width,
                                                  std::function<void()> OnClick) {
    // Custom names must be unique; a duplicate throws before anything is created.
    if (CustomButtonExists(Name))
        throw Exception(QStringLiteral("Exception on AddCustomButton (BLButtonPanel): Button %1 still exists").arg(Name));
    // CreateControlButton returns nullptr when the current style does not offer btCustom, which
    // also throws.
    TBLControlButton* button = CreateControlButton(TBLButtonType::btCustom);
    if (!button)
        throw Exception(QStringLiteral("Exception on CreateCustomControlButton (BLButtonPanel)"));
    button->setObjectName(Name);
    button->setText(Translate(Caption));
    // Keeps x, takes the scaled Width and the standard top and height; ArrangeButtons then sets
    // the position.
    button->setGeometry(button->x(), Scaled(ButtonTop, this), Scaled(Width, this), Scaled(ButtonHeight, this));
    button->SetGap(Gap);
    if (OnClick)
        connect(button, &QPushButton::clicked, this, std::move(OnClick));
    ArrangeButtons();
    return button;
}

// An unknown name counts as success, so the result is true in both paths.
bool TBLButtonPanel::DeleteCustomButton(const QString& Name) {
    TBLControlButton* button = GetCustomButton(Name);
    if (!button)
        return true;
    std::erase(FButtonList, button);
    delete button;
    ArrangeButtons();
    return true;
}

void TBLButtonPanel::ActivateButton(TBLButtonType Type, bool Visible) {
    if (Type == TBLButtonType::btCustom || !ButtonTypExists(Type))
        return;
    const TBLButtonTypes bit = BLButtonTypes({Type});
    FButtonsVisible = static_cast<TBLButtonTypes>(Visible ? FButtonsVisible | bit : FButtonsVisible & ~bit);
    if (TBLControlButton* button = GetButton(Type))
        button->setVisible(Visible);
    ArrangeButtons();
}

// Standard types are switched one by one; the custom bit shows or hides every custom button
// through the name "all".
void TBLButtonPanel::ActivateButtons(TBLButtonTypes Types, bool Visible) {
    for (int type = 0; type < 8; ++type)
        if (Contains(Types, static_cast<TBLButtonType>(type)))
            ActivateButton(static_cast<TBLButtonType>(type), Visible);
    if (Contains(Types, TBLButtonType::btCustom))
        ActivateCustomButtons({QStringLiteral("all")}, Visible);
}

void TBLButtonPanel::ActivateCustomButton(const QString& Name, bool Visible) {
    ActivateCustomButtons({Name}, Visible);
}

void TBLButtonPanel::ActivateCustomButtons(const QStringList& Names, bool Visible) {
    // Only a list that is exactly {"all"} selects every custom button; a button that is itself
    // named "all" also matches by name.
    const bool all = Names == QStringList{QStringLiteral("all")};
    for (TBLControlButton* button : FButtonList)
        if (button->BtnType() == TBLButtonType::btCustom && (all || Names.contains(button->objectName())))
            button->setVisible(Visible);
    ArrangeButtons();
}

// Each button, custom ones included, is shown only when its type bit is set in Value.
void TBLButtonPanel::SetButtonsVisible(TBLButtonTypes Value) {
    if (Value == FButtonsVisible)
        return;
    FButtonsVisible = Value;
    for (TBLControlButton* button : FButtonList)
        button->setVisible(Contains(Value, button->BtnType()));
    ArrangeButtons();
}

void TBLButtonPanel::SetCustomButtonsLeft(bool Value) {
    if (Value == FCustomButtonsLeft)
        return;
    FCustomButtonsLeft = Value;
    ArrangeButtons();
}

void TBLButtonPanel::SetAllButtonsEnabled(bool Value) {
    for (TBLControlButton* button : FButtonList)
        button->setEnabled(Value);
}

void TBLButtonPanel::SetDefaultButton(TBLButtonType Type, const QString& Name) {
    TBLControlButton* target = Type == TBLButtonType::btCustom ? GetCustomButton(Name) : GetButton(Type);
    // An unknown or hidden button leaves the current default in place.
    if (!target || target->isHidden())
        return;
    DeactivateDefaultButton();
    target->setDefault(true);
}

void TBLButtonPanel::DeactivateDefaultButton() {
    for (TBLControlButton* button : FButtonList)
        button->setDefault(false);
}

// Sums the two edge margins and each button's width plus one normal gap. Hidden buttons are
// counted too, and wide gaps are not.
int TBLButtonPanel::MinimumWidth() const {
    int width = Scaled(2 * EdgeMargin, this);
    for (const TBLControlButton* button : FButtonList)
        width += button->width() + Scaled(ButtonGap, this);
    return width;
}

// Example at design scale, inner panel 400 wide, with btOK and btAbbrechen (75 each) visible: x
// starts at 392, btAbbrechen goes to 317, x becomes 313, btOK goes to 238, x becomes 234.
// Right-aligned custom buttons then end at 234.
void TBLButtonPanel::ArrangeButtons() {
    // Cleared first, so a change made while arranging can post another pass.
    FArrangePosted = false;
    const int gap = Scaled(ButtonGap, this);
    const int wideGap = Scaled(WideGap, this);
    int x = FPanelUnten->width() - Scaled(EdgeMargin, this);
    for (TBLButtonType type : ArrangeOrder) {
        TBLControlButton* button = GetButton(type);
        if (!Contains(FButtonsVisible, type) || !button || button->isHidden())
            continue;
        button->move(x - button->width(), button->y());
        x = button->x() - gap;
    }
    // Left-aligned custom buttons start at the left margin in the order they were added; otherwise
    // they continue leftwards from the last standard button.
    if (FCustomButtonsLeft)
        x = Scaled(EdgeMargin, this);
    for (TBLControlButton* button : FButtonList) {
        if (button->BtnType() != TBLButtonType::btCustom || button->isHidden())
            continue;
        if (FCustomButtonsLeft) {
            button->move(x, button->y());
            // A button with Gap set is followed by the wide gap instead of the normal one.
            x += button->width() + (button->Gap() ? wideGap : gap);
        } else {
            button->move(x - button->width(), button->y());
            x = button->x() - (button->Gap() ? wideGap : gap);
        }
    }
    update();
}

// The queued call folds several triggers from one event-loop pass into a single layout, and it
// runs after the pending geometry changes have been applied.
void TBLButtonPanel::PostArrange() {
    if (FArrangePosted)
        return;
    FArrangePosted = true;
    QMetaObject::invokeMethod(this, &TBLButtonPanel::ArrangeButtons, Qt::QueuedConnection);
}

bool TBLButtonPanel::eventFilter(QObject* Watched, QEvent* Event) {
    const QEvent::Type type = Event->type();
    // A resize of the inner panel, or a show or hide of any watched object, posts a relayout. The
    // event is always passed on, never consumed.
    if ((Watched == FPanelUnten && type == QEvent::Resize) || type == QEvent::ShowToParent || type == QEvent::HideToParent)
        PostArrange();
    return QWidget::eventFilter(Watched, Event);
}

void TBLButtonPanel::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    PostArrange();
}
