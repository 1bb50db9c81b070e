/*
 * Answers the display seam from Qt's GUI: text widths in the application font, the primary
 * screen's logical dots per inch, and switching the application icon.
 */
#include "forms/QtDisplayServices.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QWindow>

int TQtDisplayServices::TextWidth(const QString& Text) {
    return QFontMetrics(QGuiApplication::font()).horizontalAdvance(Text);
}

double TQtDisplayServices::PixelsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the answer is 96.
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

bool TQtDisplayServices::ApplyApplicationIcon(const QString& IconFile) {
    const QIcon icon(IconFile);
    // A file that cannot be read as an icon has no sizes: false is returned and no icon changes.
    if (icon.availableSizes().isEmpty())
        return false;
    // Windows that still show the application's previous icon follow it; dialogs keep theirs.
    const qint64 previousIcon = QGuiApplication::windowIcon().cacheKey();
    // The key of the previous icon is taken before this call, because after it the application
    // icon is the new one.
    QGuiApplication::setWindowIcon(icon);
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->type() != Qt::Dialog && window->icon().cacheKey() == previousIcon)
            window->setIcon(icon);
    return true;
}
