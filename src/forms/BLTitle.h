// BLTitle.h: TBLTitle, the header band of the program's dialogs: a bold caption with an optional
// sub-caption and glyph, drawn as a colour ramp (tsShade), a flat strip (tsFlat) or a raised band
// (tsCool). Colours default to the palette's shadow and button colours. Screen readers meet it as a
// heading named by its caption and described by its sub-caption; both are properties, so window
// translation reaches them. GUI thread only.
#pragma once
#include <QColor>
#include <QPixmap>
#include <QWidget>

enum class TTitleStyle : int { tsShade = 0, tsCool = 1, tsFlat = 2 };
// Where the band stands; it decides which edge keeps the border or the separator line.
enum class TTitleAlign : int { taTop = 0, taBottom = 1, taNone = 2 };

class TBLTitle : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString subCaption READ SubCaption WRITE SetSubCaption)
public:
    explicit TBLTitle(QWidget* AOwner = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    QString SubCaption() const { return FSubCaption; }
    void SetSubCaption(const QString& Value);
    TTitleStyle TitleStyle() const { return FTitleStyle; }
    void SetTitleStyle(TTitleStyle Value);
    QColor FromColor() const { return FFromColor; }
    void SetFromColor(const QColor& Value);
    QColor ToColor() const { return FToColor; }
    void SetToColor(const QColor& Value);
    bool Direction() const { return FDirection; }
    void SetDirection(bool Value);
    const QPixmap& Glyph() const { return FGlyph; }
    void SetGlyph(const QPixmap& Value);
    TTitleAlign Align() const { return FAlign; }
    void SetAlign(TTitleAlign Value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);
    // The sub-caption's font: the caption's, not bold, two points smaller.
    QFont SubCaptionFont() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void PaintShade(QPainter& Painter);
    void PaintFlat(QPainter& Painter);
    void PaintCool(QPainter& Painter);
    void PaintTexts(QPainter& Painter);
    int ColorSteps() const;

    QString FCaption;
    QString FSubCaption;
    TTitleStyle FTitleStyle = TTitleStyle::tsShade;
    QColor FFromColor;
    QColor FToColor;
    bool FDirection = true;  // bands run from left to right
    QPixmap FGlyph;
    TTitleAlign FAlign = TTitleAlign::taTop;
    int FBorderWidth = 0;
};
