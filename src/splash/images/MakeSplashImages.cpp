// MakeSplashImages: draws the program's built-in pictures (the start picture, the maker's logos and
// the icons) at 1x and 2x into PNG files, so every picture is crisp on ordinary and high-density
// screens. Run at build time: MakeSplashImages <output folder>; writes <folder>/ci and <folder>/images.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <functional>
#include <utility>

namespace {

using TDraw = std::function<void(QPainter& Painter)>;

constexpr QColor BrandBlue(0x1D, 0x44, 0x7F);

// The pixel size is rounded, so callers can pass sizes derived from a box height: a 40-pixel
// wordmark box asks for 24.8, which becomes 25. Hinting is switched off so outlines are not fitted
// to the pixel grid differently at 1x and 2x.
QFont Font(double PixelSize, int Weight) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(qRound(PixelSize));
    font.setWeight(static_cast<QFont::Weight>(Weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Writes Name.png at Width x Height and Name@2x.png at twice that, both from the same drawing.
bool Render(const QString& Folder, const QString& Name, int Width, int Height, const TDraw& Draw) {
    // Draw always works in 1x coordinates; the painter's scale doubles everything for the second
    // file. The first file that cannot be written ends the loop, and any file written before it
    // stays on disk.
    for (int scale : {1, 2}) {
        QImage image(Width * scale, Height * scale, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory; the fill keeps every undrawn pixel transparent,
        // such as the corners around the round icons.
        image.fill(Qt::transparent);
        {
            // The painter lives in its own block so it has ended before the image is saved.
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
            painter.scale(scale, scale);
            Draw(painter);
        }
        const QString file = Folder + u'/' + Name + (scale == 2 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "MakeSplashImages: cannot write %s\n", qPrintable(file));
            return false;
        }
    }
    return true;
}

// The maker's mark: three stacked bars rising to the right, like a parts drawing's exploded view.
void DrawMark(QPainter& Painter, const QRectF& Box, const QColor& Color, const QColor& Accent) {
    // Each bar is a fifth of the box high and is drawn 1.2 fifths tall at tops 0, 2 and 4 fifths.
    // The last bar therefore ends 0.2 fifths below the box. With a 32-pixel box, the tops are 0,
    // 12.8 and 25.6, each bar is 7.68 tall, and the last bar ends at 33.28.
    const double bar = Box.height() / 5.0;
    Painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        // All bars end at the box's right edge; the insets of 36, 18 and 0 percent of the width
        // make the top bar the shortest.
        const double inset = (2 - i) * Box.width() * 0.18;
        const QRectF rect(Box.left() + inset, Box.top() + i * bar * 2.0, Box.width() - inset, bar * 1.2);
        Painter.setBrush(i == 1 ? Accent : Color);
        Painter.drawRoundedRect(rect, bar * 0.35, bar * 0.35);
    }
}

void DrawWordmark(QPainter& Painter, const QRectF& Box, const QColor& Color) {
    // The mark is 0.9 of the height wide and sits 0.1 lower. The text starts a quarter height
    // after it. For box (598, 500, 180, 40), the mark is (598, 504, 36, 32) and the text starts at
    // x 644.
    const double markWidth = Box.height() * 0.9;
    DrawMark(Painter, QRectF(Box.left(), Box.top() + Box.height() * 0.1, markWidth, Box.height() * 0.8), Color,
             QColor(0xE0, 0x8A, 0x1E));
    Painter.setPen(Color);
    Painter.setFont(Font(Box.height() * 0.62, QFont::Bold));
    Painter.drawText(QRectF(Box.left() + markWidth + Box.height() * 0.25, Box.top(), Box.width(), Box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Brenlow"));
}

// 800 x 614: the product's name on a blue field, a light band below for the contact block, the
// copyright notice and the load text (the window's labels sit at fixed positions on it).
void DrawStartPicture(QPainter& Painter) {
    constexpr double width = 800, height = 614, bandTop = 470;
    QLinearGradient sky(0, 0, width, bandTop);
    sky.setColorAt(0.0, QColor(0x14, 0x31, 0x5E));
    sky.setColorAt(1.0, QColor(0x2A, 0x5C, 0xA4));
    Painter.fillRect(QRectF(0, 0, width, bandTop), sky);

    // Concentric rings and a grid of fine lines: a technical drawing, faded into the field.
    Painter.setBrush(Qt::NoBrush);
    // The ring alpha falls from 26 to 10 and the radius grows from 60 to 332. The outer rings
    // reach y 542, below bandTop; the band filled later covers that part.
    for (int i = 0; i < 9; ++i) {
        Painter.setPen(QPen(QColor(255, 255, 255, 26 - i * 2), 1.2));
        const double r = 60 + i * 34;
        Painter.drawEllipse(QPointF(640, 210), r, r);
    }
    // Lines every 40 pixels give 21 vertical lines (x 0 to 800) and 12 horizontal ones (y 0 to
    // 440).
    Painter.setPen(QPen(QColor(255, 255, 255, 14), 1));
    for (double x = 0; x <= width; x += 40)
        Painter.drawLine(QPointF(x, 0), QPointF(x, bandTop));
    for (double y = 0; y <= bandTop; y += 40)
        Painter.drawLine(QPointF(0, y), QPointF(width, y));

    // A stylised gear at the rings' centre.
    // Each tooth: a flat tip between two flanks, 4 points per tooth.
    QPainterPath gear;
    constexpr int teeth = 12;
    // With 12 teeth, a step is 30 degrees. Tooth 0 has its points at 0, 5.4, 13.5 and 18.9
    // degrees. The straight segment from each tooth's last root point to the next tooth's first
    // one forms the gap between teeth.
    constexpr double tip = 92, root = 74, step = 2 * std::numbers::pi / teeth;
    for (int i = 0; i < teeth; ++i) {
        const double a = i * step;
        const double angles[] = {a, a + step * 0.18, a + step * 0.45, a + step * 0.63};
        const double radii[] = {root, tip, tip, root};
        for (int k = 0; k < 4; ++k) {
            const QPointF p(640 + radii[k] * std::cos(angles[k]), 210 + radii[k] * std::sin(angles[k]));
            (i == 0 && k == 0) ? gear.moveTo(p) : gear.lineTo(p);
        }
    }
    // The 34-radius circle lies inside the outline. Odd-even filling counts it twice, so it shows
    // as a hole.
    gear.closeSubpath();
    gear.addEllipse(QPointF(640, 210), 34, 34);
    gear.setFillRule(Qt::OddEvenFill);
    // The highlight centre sits up and left of the gear centre, and the radius of 110 reaches past
    // the tips at 92.
    QRadialGradient metal(QPointF(620, 190), 110);
    metal.setColorAt(0.0, QColor(255, 255, 255, 90));
    metal.setColorAt(1.0, QColor(255, 255, 255, 30));
    Painter.setPen(QPen(QColor(255, 255, 255, 120), 1.5));
    Painter.setBrush(metal);
    Painter.drawPath(gear);

    Painter.setPen(Qt::white);
    Painter.setFont(Font(50, QFont::Bold));
    Painter.drawText(QRectF(56, 150, 520, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Orvanta Arvelo"));
    Painter.setPen(QColor(0xE0, 0x8A, 0x1E));
    // A short accent bar between the title and the subtitle.
    Painter.fillRect(QRectF(58, 228, 64, 4), QColor(0xE0, 0x8A, 0x1E));
    Painter.setPen(QColor(0xDD, 0xE6, 0xF3));
    Painter.setFont(Font(24, QFont::Normal));
    Painter.drawText(QRectF(56, 244, 520, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Arvelo Ruridad Offline"));

    // The light band and the line that separates it.
    Painter.fillRect(QRectF(0, bandTop, width, height - bandTop), QColor(0xF7, 0xF9, 0xFC));
    // A 4-pixel strip at bandTop, with a middle stop that ImageLogoLine does not have.
    QLinearGradient line(0, 0, width, 0);
    line.setColorAt(0.0, BrandBlue);
    line.setColorAt(0.7, QColor(0x2A, 0x5C, 0xA4));
    line.setColorAt(1.0, QColor(0xE0, 0x8A, 0x1E));
    Painter.fillRect(QRectF(0, bandTop, width, 4), line);
    DrawWordmark(Painter, QRectF(598, 500, 180, 40), BrandBlue);
}

void DrawArrow(QPainter& Painter, double Size, bool Forward, const QColor& Color) {
    Painter.setPen(QPen(Color, Size / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    Painter.setBrush(Qt::NoBrush);
    const double m = Size / 2.0, s = Size / 4.0;
    QPainterPath path;
    const double dir = Forward ? 1.0 : -1.0;
    path.moveTo(m - dir * s * 1.2, m);
    path.lineTo(m + dir * s * 1.2, m);
    path.moveTo(m + dir * s * 0.1, m - s * 1.1);
    path.lineTo(m + dir * s * 1.2, m);
    path.lineTo(m + dir * s * 0.1, m + s * 1.1);
    Painter.drawPath(path);
}

void DrawError(QPainter& Painter, double Size) {
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0xC6, 0x28, 0x28));
    // The half-pixel inset keeps the antialiased rim inside the image. For 16, the cross spans
    // 5.12 to 10.88.
    Painter.drawEllipse(QRectF(0.5, 0.5, Size - 1, Size - 1));
    Painter.setPen(QPen(Qt::white, Size / 8.0, Qt::SolidLine, Qt::RoundCap));
    const double a = Size * 0.32, b = Size * 0.68;
    Painter.drawLine(QPointF(a, a), QPointF(b, b));
    Painter.drawLine(QPointF(b, a), QPointF(a, b));
}

void DrawInfo(QPainter& Painter, double Size) {
    QLinearGradient fill(0, 0, 0, Size);
    fill.setColorAt(0.0, QColor(0x3A, 0x78, 0xC8));
    fill.setColorAt(1.0, BrandBlue);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(fill);
    // For 64, the dot is centred at (32, 18.56) with radius 4.16, and the stem spans y 25.6 to
    // 48.64.
    Painter.drawEllipse(QRectF(2, 2, Size - 4, Size - 4));
    Painter.setBrush(Qt::white);
    Painter.drawEllipse(QPointF(Size / 2, Size * 0.29), Size * 0.065, Size * 0.065);
    Painter.drawRoundedRect(QRectF(Size * 0.44, Size * 0.40, Size * 0.12, Size * 0.36), Size * 0.04, Size * 0.04);
}

}  // namespace

// The application icon, the same drawing as the desktop's scalable icon (packaging/rqcatalog.svg) on
// its 128-unit grid: an open catalogue with a gear on its right page. The window manager gets it when
// the desktop has no icon theme entry for us.
void DrawAppIcon(QPainter& Painter, double Size) {
    // Maps the 128-unit grid onto Size, so 32 gives 0.25, or 0.5 inside Render's 2x pass. These
    // transforms are not undone; Render ends the painter right after.
    Painter.scale(Size / 128.0, Size / 128.0);
    QLinearGradient cover(0, 20, 0, 108);
    cover.setColorAt(0.0, QColor(0x2F, 0x6F, 0xB3));
    cover.setColorAt(1.0, QColor(0x1D, 0x4A, 0x7D));
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(cover);
    Painter.drawRoundedRect(QRectF(8, 20, 112, 88), 8, 8);
    // The page's spine corners curve toward x 64. The mirror transform maps x to 128 - x, so the
    // spine stays at 64 and the outer edge at 16 moves to 112.
    QPainterPath left(QPointF(16, 26));
    left.lineTo(60, 26);
    left.quadTo(64, 26, 64, 30);
    left.lineTo(64, 102);
    left.quadTo(62, 98, 56, 98);
    left.lineTo(16, 98);
    left.closeSubpath();
    Painter.fillPath(left, QColor(0xF6, 0xF7, 0xF9));
    // The right page is the left one mirrored at the spine.
    Painter.fillPath(QTransform(-1, 0, 0, 1, 128, 0).map(left), Qt::white);
    Painter.setPen(QPen(QColor(0x9A, 0xA7, 0xB6), 3, Qt::SolidLine, Qt::RoundCap));
    for (const auto& [y, end] : {std::pair{40, 54}, {52, 54}, {64, 48}, {76, 54}, {88, 44}})
        Painter.drawLine(QPointF(24, y), QPointF(end, y));
    // The gear is drawn around the origin of the right page. Its eight teeth reach from radius 12
    // to 22, so the 15-radius disc covers their bases.
    Painter.translate(88, 62);
    Painter.scale(0.85, 0.85);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0xE0, 0x8A, 0x1E));
    Painter.drawEllipse(QPointF(0, 0), 15, 15);
    for (int tooth = 0; tooth < 8; ++tooth) {
        Painter.save();
        Painter.rotate(45.0 * tooth);
        Painter.drawRoundedRect(QRectF(-4.5, -22, 9, 10), 1.5, 1.5);
        Painter.restore();
    }
    Painter.setBrush(Qt::white);
    Painter.drawEllipse(QPointF(0, 0), 6, 6);
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);  // fonts need it
    // Exit code 2 is for usage errors, 1 for a folder or file that cannot be made, and 0 for
    // success.
    if (argc < 2) {
        std::fprintf(stderr, "usage: MakeSplashImages <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString ci = out + QStringLiteral("/ci"), images = out + QStringLiteral("/images");
    if (!QDir().mkpath(ci) || !QDir().mkpath(images))
        return 1;
    const QColor black(0x1A, 0x1A, 0x1A), lightGray(0xB4, 0xB4, 0xB4);
    // The && chain stops at the first failed Render, so later pictures are not written.
    const bool ok =
        Render(ci, QStringLiteral("ImageCILogo"), 800, 614, DrawStartPicture) &&
        Render(ci, QStringLiteral("ImageBLLogo"), 200, 48,
               [](QPainter& p) { DrawWordmark(p, QRectF(4, 4, 192, 40), BrandBlue); }) &&
        Render(ci, QStringLiteral("ImageBLLogoSmall"), 100, 24,
               [](QPainter& p) { DrawWordmark(p, QRectF(2, 2, 96, 20), BrandBlue); }) &&
        Render(ci, QStringLiteral("ImageLogoLine"), 800, 4,
               [](QPainter& p) {
                   QLinearGradient line(0, 0, 800, 0);
                   line.setColorAt(0.0, BrandBlue);
                   line.setColorAt(1.0, QColor(0xE0, 0x8A, 0x1E));
                   p.fillRect(QRectF(0, 0, 800, 4), line);
               }) &&
        Render(images, QStringLiteral("imgBackBlack"), 16, 16, [&](QPainter& p) { DrawArrow(p, 16, false, black); }) &&
        Render(images, QStringLiteral("imgForwardBlack"), 16, 16, [&](QPainter& p) { DrawArrow(p, 16, true, black); }) &&
        Render(images, QStringLiteral("imgBackLightGray"), 16, 16,
               [&](QPainter& p) { DrawArrow(p, 16, false, lightGray); }) &&
        Render(images, QStringLiteral("imgForwardLightGray"), 16, 16,
               [&](QPainter& p) { DrawArrow(p, 16, true, lightGray); }) &&
        Render(images, QStringLiteral("imgError"), 16, 16, [](QPainter& p) { DrawError(p, 16); }) &&
        Render(images, QStringLiteral("ImgInfo_64"), 64, 64, [](QPainter& p) { DrawInfo(p, 64); }) &&
        Render(images, QStringLiteral("RQCatalog_32"), 32, 32, [](QPainter& p) { DrawAppIcon(p, 32); }) &&
        Render(images, QStringLiteral("RQCatalog_128"), 128, 128, [](QPainter& p) { DrawAppIcon(p, 128); });
    return ok ? 0 : 1;
}
