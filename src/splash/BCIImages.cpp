#include "splash/BCIImages.h"

#include <QGuiApplication>

namespace {

QImage Load(const QString& Name) { return QImage(QStringLiteral(":/splash/ci/") + Name); }

}  // namespace

TfrmCIImageModule::TfrmCIImageModule()
    : FImageCILogo(Load(QStringLiteral("ImageCILogo.png"))), FImageCILogo2x(Load(QStringLiteral("ImageCILogo@2x.png"))),
      FImageBLLogo(Load(QStringLiteral("ImageBLLogo.png"))), FImageBLLogo2x(Load(QStringLiteral("ImageBLLogo@2x.png"))),
      FImageBLLogoSmall(Load(QStringLiteral("ImageBLLogoSmall.png"))),
      FImageBLLogoSmall2x(Load(QStringLiteral("ImageBLLogoSmall@2x.png"))),
      FImageLogoLine(Load(QStringLiteral("ImageLogoLine.png"))),
      FImageLogoLine2x(Load(QStringLiteral("ImageLogoLine@2x.png"))) {}

TfrmCIImageModule& TfrmCIImageModule::Instance() {
    // Images, not pixmaps: they may outlive the application object at program end.
    static TfrmCIImageModule instance;
    return instance;
}

QPixmap TfrmCIImageModule::Picture(const QImage& Image, const QImage& Image2x) {
    if (qApp && qApp->devicePixelRatio() > 1.0 && !Image2x.isNull()) {
        QPixmap pixmap = QPixmap::fromImage(Image2x);
        pixmap.setDevicePixelRatio(2.0);
        return pixmap;
    }
    return QPixmap::fromImage(Image);
}

QPixmap GetCIStartPicture() { return TfrmCIImageModule::Instance().ImageCILogo(); }
