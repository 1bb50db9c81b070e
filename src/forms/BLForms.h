// BLForms.h: TBLForm, the base of every window: the caption rule for test builds, the after-create
// and after-show hooks (run from the event loop once the constructor or show() has returned), the
// Escape key for forms with a cancel button, and the helpers that scale design pixels (96 per inch)
// to the screen. GUI thread only; nothing here raises.
#pragma once
#include <QDialog>
#include <QRect>

class QAbstractButton;

class TBLForm : public QDialog {
    Q_OBJECT
public:
    explicit TBLForm(QWidget* AOwner = nullptr);

    // The window title without a leading "DEBUG - " or "BETA VERSION - " of test builds.
    QString Caption() const;
    virtual void SetCaption(const QString& Value);
    virtual int GetHelpContextValue() const { return 0; }
    virtual bool IsBLProgressDialog() const { return false; }
    // Shows the form modally and answers its result.
    int ShowModal();
    bool IsModal() const { return isModal() && isVisible(); }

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

private:
    bool FPostCreated = false;
};
