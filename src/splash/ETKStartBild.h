// ETKStartBild.h: TEtkStartBild, the start picture that stays on top while the catalogue starts: the
// catalogue's own logo ("VIEWER\Logos\Start") or the built-in picture with the maker's contact block
// and copyright notice, an optional start animation, the slow-loading texts after 10 and 20 s, and
// continue by click or Return. The host creates it with itself as owner (the configuration comes
// through the owner chain; without one the built-in picture shows) and releases it. GUI thread only;
// set-up failures are logged, never raised.
#pragma once
#include <QString>
#include <chrono>

#include "forms/EtkForms.h"

class QLabel;
class QMovie;
class QTimer;

// The splash's timer intervals; tests shorten them.
struct TStartBildTimings {
    std::chrono::milliseconds Delayed{10000};   // "Verzögertes Laden"
    std::chrono::milliseconds Delayed2{20000};  // "Stark verzögertes Laden"
    std::chrono::milliseconds Ende{5000};       // end of the preview
};

class TEtkStartBild : public TEtkForm {
    Q_OBJECT
public:
    using TTimings = TStartBildTimings;

    explicit TEtkStartBild(QWidget* AOwner, TTimings Timings = {});
    ~TEtkStartBild() override;

    // The user asked to continue (click or Return), or the preview ended.
    bool DialogShown() const { return Flag_Ende; }
    QString MultiConfigName() const { return FMultiConfigName; }
    void SetMultiConfigName(const QString& Value) { FMultiConfigName = Value; }
    // Preview mode: shows Logo and Animation at PosX, PosY with texts in Sprache; ends after 5 s.
    void SetTestValues(const QString& Sprache, const QString& Logo, int PosY, int PosX, const QString& Animation);

protected:
    void PostCreate() override;
    void keyPressEvent(QKeyEvent* Event) override;  // FormKeyDown
    void hideEvent(QHideEvent* Event) override;     // FormHide
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormCreate();
    void SetupIntro();
    void LoadIntroContent();
    // Own logo, when configured and usable; false leaves the picture box alone.
    bool LoadOwnLogo(const QString& FileName);
    void LoadAnimation(const QString& FileName);
    void ContinueIntro();
    void TimerEndeTimer();
    void TimerDelayedTimer();
    void TimerDelayed2Timer();
    // Shows Text in LabelLoad, widened to fit it (and centred again over the built-in picture).
    void SetLoadText(const QString& Text);
    // Places the texts over the built-in picture for the fonts found here.
    void LayOutTexts();
    // Text in the preview language, else in the display language.
    QString Tr(const QString& Text) const;
    void SetAccessibleTexts();

    QWidget* Panel_Window = nullptr;
    QLabel* IntroPictureField = nullptr;
    QTimer* TimerEnde = nullptr;
    QLabel* LabelLoad = nullptr;
    QLabel* lblHTMLInfo = nullptr;
    QLabel* lb_Marke = nullptr;
    QWidget* pnlAVI = nullptr;
    QTimer* TimerDelayed = nullptr;
    QTimer* TimerDelayed2 = nullptr;
    bool Flag_Ende = false;
    QString FMultiConfigName;
    QString TestSprache;
    bool TestMode = false;
    QString TestLogo;
    int TestPosX = 0;
    int TestPosY = 0;
    QString TestAnimation;
    QLabel* GIFAnimator = nullptr;
    QMovie* FMovie = nullptr;  // child of GIFAnimator while an animation plays
    bool FOwnLogo = false;     // the picture is the catalogue's own logo
};
