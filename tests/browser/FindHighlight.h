// The engine's highlight of find hits in a picture of a page.
#pragma once
#include <QImage>
#include <QRect>

// Pixels of Area (all of Shot when empty) in the engine's highlight colours of find hits: yellow,
// and orange for the active hit.
inline int HighlightedPixels(const QImage& Shot, QRect Area = {}) {
    if (Area.isEmpty())
        Area = Shot.rect();
    Area &= Shot.rect();
    int count = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            if (const QRgb p = Shot.pixel(x, y); qRed(p) > 220 && qGreen(p) > 130 && qBlue(p) < 90)
                ++count;
    return count;
}
