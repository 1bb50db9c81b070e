/*
 * Serves the corporate pictures from compiled-in resources. Each name is decoded once into the
 * cache of a function-static singleton.
 */
#include "splash/BCIImages.h"

#include <QGuiApplication>

TfrmCIImageModule& TfrmCIImageModule::Instance() {
    static TfrmCIImageModule instance;
    return instance;
}

QPixmap TfrmCIImageModule::Picture(const QString& Name) {
    const bool twoX = qApp && qApp->devicePixelRatio() > 1.0;
    const QString key = twoX ? Name + QStringLiteral("@2x") : Name;
    auto found = FDecoded.find(key);
    if (found == FDecoded.end())
        found = FDecoded.insert(key, QImage(QStringLiteral(":/splash/ci/") + key + QStringLiteral(".png")));
    QPixmap pixmap = QPixmap::fromImage(*found);
    if (twoX)
        pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

QPixmap GetCIStartPicture() { return TfrmCIImageModule::Instance().ImageCILogo(); }
