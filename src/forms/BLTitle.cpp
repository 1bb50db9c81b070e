/*
 * Draws a dialog's header band and presents it to screen readers as a heading. paintEvent paints
 * one of three backgrounds chosen by the title style, then PaintTexts lays the caption, and the
 * sub-caption if any, over it. The setters store their value and schedule a repaint. The
 * accessibility factory is installed once, by the first title constructed, and wraps each TBLTitle
 * in TTitleAccessible. That wrapper falls back to the caption and sub-caption when no accessible
 * name or description is set, and the caption setters send change events so that readers refresh.
 */
#include "forms/BLTitle.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "forms/BLForms.h"

namespace {

// Scaled by the screen's pixels per inch before each use.
constexpr int TextMargin = 8;  // design pixels

// A plain widget reads as a nameless pane: the band's headline was never read out.
class TTitleAccessible : public QAccessibleWidget {
public:
    explicit TTitleAccessible(TBLTitle* Title) : QAccessibleWidget(Title, QAccessible::Heading) {}
    // An explicitly set accessible name or description takes precedence; only an empty one falls
    // back to the visible texts.
    QString text(QAccessible::Text Kind) const override {
        const auto* title = static_cast<const TBLTitle*>(widget());
        if (Kind == QAccessible::Name && title->accessibleName().isEmpty())
            return title->Caption();
        if (Kind == QAccessible::Description && title->accessibleDescription().isEmpty())
            return title->SubCaption();
        return QAccessibleWidget::text(Kind);
    }
};

// Returns nullptr for every other object, so those get Qt's usual interfaces.
QAccessibleInterface* TitleAccessibleFactory(const QString& ClassName, QObject* Object) {
    if (ClassName == QLatin1String("TBLTitle"))
        if (auto* title = qobject_cast<TBLTitle*>(Object))
            return new TTitleAccessible(title);
    return nullptr;
}

void TellScreenReaders(TBLTitle* Title, QAccessible::Event Change) {
    QAccessibleEvent event(Title, Change);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

TBLTitle::TBLTitle(QWidget* AOwner)
    : QWidget(AOwner), FFromColor(palette().color(QPalette::Dark)), FToColor(palette().color(QPalette::Button)) {
    // The function-local static is initialised only once, so the factory is installed a single
    // time however many titles are created.
    static const bool factoryInstalled = (QAccessible::installFactory(&TitleAccessibleFactory), true);
    Q_UNUSED(factoryInstalled);
    QFont bold = font();
    // 13 design pixels, scaled to the screen's resolution.
    bold.setPixelSize(TBLForm::MulDivPixelsPerInch(13, this));
    bold.setBold(true);
    setFont(bold);
    setAutoFillBackground(false);
}

void TBLTitle::SetCaption(const QString& Value) {
    // An unchanged caption causes no repaint and no NameChanged event.
    if (Value == FCaption)
        return;
    FCaption = Value;
    update();
    TellScreenReaders(this, QAccessible::NameChanged);
}

void TBLTitle::SetSubCaption(const QString& Value) {
    FSubCaption = Value;
    update();
    TellScreenReaders(this, QAccessible::DescriptionChanged);
}

void TBLTitle::SetTitleStyle(TTitleStyle Value) {
    FTitleStyle = Value;
    update();
}

void TBLTitle::SetFromColor(const QColor& Value) {
    FFromColor = Value;
    update();
}

void TBLTitle::SetToColor(const QColor& Value) {
    FToColor = Value;
    update();
}

void TBLTitle::SetDirection(bool Value) {
    FDirection = Value;
    update();
}

void TBLTitle::SetGlyph(const QPixmap& Value) {
    FGlyph = Value;
    update();
}

void TBLTitle::SetAlign(TTitleAlign Value) {
    FAlign = Value;
    update();
}

void TBLTitle::SetBorderWidth(int Value) {
    FBorderWidth = Value;
    update();
}

QFont TBLTitle::SubCaptionFont() const {
    QFont sub = font();
    sub.setBold(false);
    // The branch follows whichever size the font carries. For a pixel size at 144 pixels per inch,
    // two points are 2 * 144 / 72 = 4 pixels.
    if (sub.pointSizeF() > 0)
        sub.setPointSizeF(sub.pointSizeF() - 2);
    else  // a pixel-sized font: two points at the screen's resolution
        sub.setPixelSize(sub.pixelSize() - static_cast<int>(std::lround(2 * TBLForm::PixelsPerInch(this) / 72)));
    return sub;
}

int TBLTitle::ColorSteps() const {
    const QScreen* current = screen();
    // On a palette-based screen of 8 bits or less, one step is used, so the ramp collapses to a
    // single band in FromColor.
    return current && current->depth() <= 8 ? 1 : 256;
}

void TBLTitle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    switch (FTitleStyle) {
    case TTitleStyle::tsShade: PaintShade(painter); break;
    case TTitleStyle::tsFlat: PaintFlat(painter); break;
    case TTitleStyle::tsCool: PaintCool(painter); break;
    }
    PaintTexts(painter);
}

// Paints the ramp as steps bands across the width, or the height if FDirection is false. Each band
// is one pixel wider than its truncated step so that rounding leaves no gaps. The colour at band i
// is From plus i/steps of the difference, so the last of 256 bands stops 255/256 of the way to
// ToColor.
void TBLTitle::PaintShade(QPainter& Painter) {
    Painter.fillRect(rect(), palette().color(QPalette::Button));
    const int steps = ColorSteps();
    // A band aligned to one edge keeps its border only at that edge.
    const int topBorder = FAlign == TTitleAlign::taBottom ? 0 : FBorderWidth;
    const int bottomBorder = FAlign == TTitleAlign::taTop ? 0 : FBorderWidth;
    const int extent = (FDirection ? width() : height()) - 2 * FBorderWidth;
    const double stepSize = static_cast<double>(extent) / steps;
    const int bandWidth = static_cast<int>(stepSize) + 1;
    for (int i = 0; i < steps; ++i) {
        const auto channel = [&](int From, int To) { return From + static_cast<int>(static_cast<double>(i) * (To - From) / steps); };
        const QColor color(channel(FFromColor.red(), FToColor.red()), channel(FFromColor.green(), FToColor.green()),
                           channel(FFromColor.blue(), FToColor.blue()));
        const int start = static_cast<int>(i * stepSize) - 2 + FBorderWidth;
        if (FDirection)
            Painter.fillRect(QRect(start, topBorder, bandWidth, height() - topBorder - bottomBorder), color);
        else
            Painter.fillRect(QRect(FBorderWidth, start, width() - 2 * FBorderWidth, bandWidth), color);
    }
}

void TBLTitle::PaintFlat(QPainter& Painter) {
    Painter.fillRect(rect(), palette().color(QPalette::Base));
    if (!FGlyph.isNull()) {
        const qreal ratio = FGlyph.devicePixelRatio();
        // Sizes are divided by the device pixel ratio, so a high-resolution glyph takes its
        // logical size on screen.
        const int glyphWidth = static_cast<int>(FGlyph.width() / ratio);
        const int glyphHeight = static_cast<int>(FGlyph.height() / ratio);
        Painter.drawPixmap(width() - TBLForm::MulDivPixelsPerInch(TextMargin, this) - glyphWidth,
                           (height() - glyphHeight) / 2, FGlyph);
    }
    const auto separator = [&](int Y) {
        Painter.setPen(palette().color(QPalette::Mid));
        Painter.drawLine(0, Y, width(), Y);
        Painter.setPen(palette().color(QPalette::Light));
        Painter.drawLine(0, Y + 1, width(), Y + 1);
    };
    // A band at the top gets its separator at the bottom and one at the bottom gets it at the top;
    // taNone gets none.
    if (FAlign == TTitleAlign::taTop)
        separator(height() - 2);
    else if (FAlign == TTitleAlign::taBottom)
        separator(0);
}

void TBLTitle::PaintCool(QPainter& Painter) {
    // A vertical gradient from the light to the button colour, closed by a mid-coloured line along
    // the bottom edge.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, palette().color(QPalette::Light));
    gradient.setColorAt(1, palette().color(QPalette::Button));
    Painter.fillRect(rect(), gradient);
    Painter.setPen(palette().color(QPalette::Mid));
    Painter.drawLine(0, height() - 1, width(), height() - 1);
}

void TBLTitle::PaintTexts(QPainter& Painter) {
    Painter.setPen(palette().color(QPalette::ButtonText));
    Painter.setFont(font());
    const int margin = TBLForm::MulDivPixelsPerInch(TextMargin, this);
    // The raised style draws only the caption, ignoring sub-caption and glyph, starting 3 pixels
    // above the point that would centre one line of the font.
    if (FTitleStyle == TTitleStyle::tsCool) {
        const int top = (height() - QFontInfo(font()).pixelSize()) / 2 - 3;
        Painter.drawText(QRect(margin, top, width() - 2 * margin, height() - top), Qt::AlignLeft | Qt::AlignTop, FCaption);
        return;
    }
    int right = width() - margin;
    // Space for the glyph plus one more margin is kept free on the right, matching where PaintFlat
    // draws it.
    if (!FGlyph.isNull())
        right -= static_cast<int>(FGlyph.width() / FGlyph.devicePixelRatio()) + margin;
    const int textWidth = std::max(0, right - margin);
    if (FSubCaption.isEmpty()) {
        // Measured first, so that several lines stay centred together.
        const QRect needed = Painter.fontMetrics().boundingRect(QRect(0, 0, textWidth, height()), Qt::TextWordWrap, FCaption);
        const int top = (height() - needed.height()) / 2;
        Painter.drawText(QRect(margin, top, textWidth, needed.height()), Qt::AlignLeft | Qt::TextWordWrap, FCaption);
        return;
    }
    // With a sub-caption, the caption sits at the bottom of the upper half and the sub-caption at
    // the top of the lower half, so the two meet at the middle.
    const int middle = height() / 2;
    Painter.drawText(QRect(margin, 0, textWidth, middle), Qt::AlignLeft | Qt::AlignBottom, FCaption);
    Painter.setFont(SubCaptionFont());
    Painter.drawText(QRect(margin, middle + 1, textWidth, height() - middle - 1), Qt::AlignLeft | Qt::AlignTop,
                     FSubCaption);
}
