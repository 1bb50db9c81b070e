// BLForms.h: TBLForm, the base of every window: the caption rule for test builds, the after-create
// and after-show hooks (run from the event loop once the constructor or show() has returned), the
// Escape key for forms with a cancel button, Enter on the focused button, modal minimise handling,
// the helpers that scale design pixels (96 per inch) to the screen, and the process-wide list of
// modal forms and main application window. GUI thread only; only MainApplicationHandle raises
// (before it is set).
#pragma once
#include <QDialog>
#include <QList>
#include <QRect>

class QAbstractButton;
class QLabel;

class TBLForm : public QDialog {
    Q_OBJECT
public:
    explicit TBLForm(QWidget* AOwner = nullptr);

    // The window title without a leading "DEBUG - " or "BETA VERSION - " of test builds.
    QString Caption() const;
    virtual void SetCaption(const QString& Value);
    virtual int GetHelpContextValue() const { return FHelpContext; }
    void SetHelpContext(int Value) { FHelpContext = Value; }
    virtual bool IsBLProgressDialog() const { return false; }
    // Shows the form modally and answers its result; while it runs the form is in ModalForms().
    int ShowModal();
    bool IsModal() const { return FIsModal; }
    bool LowPriorOnMinimize() const { return FLowPriorOnMinimize; }
    void SetLowPriorOnMinimize(bool Value) { FLowPriorOnMinimize = Value; }

    // The program's main window; raises "MainApplicationHandle not set" before SetMainApplicationHandle.
    static QWidget* MainApplicationHandle();
    static void SetMainApplicationHandle(QWidget* Value);
    // The forms being shown modally, innermost last.
    static const QList<TBLForm*>& ModalForms();

    // Once per form: a sizeable form designed at 96 pixels per inch grows to the screen's density.
    void FixBigFont();
    // Qt widgets draw with the application's style, so no control needs switching to the current
    // theme; what is left is the help context: every form in the tree without one gets -1.
    void CheckTheme(QObject* Component);
    // Labels let their parent's background show through (no filled background of their own).
    static void SetLMDLabelsTransparent(QWidget* Owner, bool WithChildren);
    // Panels paint through the backing store (double buffered), never straight onto the screen.
    static void SetPanelsDoubleBuffered(QWidget* Owner, bool WithChildren);
    // A borderless panel filling Control takes over all its children (and its layout); answers it.
    static QWidget* InsertHolderPanel(QWidget* Control);

    // Design pixels (96 per inch) on the screen of Widget (null: the primary screen), rounded.
    static int MulDivPixelsPerInch(int Value, const QWidget* Widget = nullptr);
    static int MulDivPixelsTo96(int Value, const QWidget* Widget = nullptr);
    static QRect MulDivPixelsPerInch(const QRect& Value, const QWidget* Widget = nullptr);
    static QRect MulDivPixelsTo96(const QRect& Value, const QWidget* Widget = nullptr);
    static double PixelsPerInch(const QWidget* Widget = nullptr);

    // A button marked as the form's cancel button is clicked by Escape.
    static void SetCancelButton(QAbstractButton* Button, bool Cancel);
    static bool IsCancelButton(const QAbstractButton* Button);

protected:
    // After-create hook: runs once, from the event loop, after the constructor returned.
    virtual void PostCreate();
    virtual void PostCreateHook() {}
    // Translates the window and everything it owns (TranslateComponentTree), after construction.
    virtual void InitDesign();
    // After-show hook: runs from the event loop after each show.
    virtual void ApplyShowingType() {}

    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    // Puts the priority remembered while the application was minimised back.
    void RestoreOldPrio();

    bool FBigFontFixed = false;
    bool FMinimizeByForm = false;  // this modal form minimised the application
    bool FLowPriorOnMinimize = false;
    int FOldPrio = NoOldPrio;  // nice value to restore
    bool FThemeChecked = false;
    bool FPostCreated = false;
    bool FIsModal = false;
    int FHelpContext = 0;

    static constexpr int NoOldPrio = -30;
    // The nice value while a modal form keeps the application minimised.
    static constexpr int MinimizedPrio = 10;
};
