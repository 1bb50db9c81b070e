// BCIImages.h: the maker's corporate pictures, compiled in as Qt resources at 1x and 2x: the default
// start picture (800 x 614), the logo in two sizes and the logo line. Each picture is decoded on its
// first request, only at the density the screen asks for, and kept until program end. GUI thread
// only; nothing raises.
#pragma once
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>

class TfrmCIImageModule {
public:
    static TfrmCIImageModule& Instance();

    QPixmap ImageCILogo() { return Picture(QStringLiteral("ImageCILogo")); }
    QPixmap ImageBLLogo() { return Picture(QStringLiteral("ImageBLLogo")); }
    QPixmap ImageBLLogoSmall() { return Picture(QStringLiteral("ImageBLLogoSmall")); }
    QPixmap ImageLogoLine() { return Picture(QStringLiteral("ImageLogoLine")); }

private:
    TfrmCIImageModule() = default;
    // The 2x picture on a high-density screen (device pixel ratio set), else the 1x one.
    QPixmap Picture(const QString& Name);

    // Decoded pictures by resource name ("ImageCILogo@2x"); images, not pixmaps, so they may
    // outlive the application object at program end.
    QHash<QString, QImage> FDecoded;
};

// The default start picture, 800 x 614 logical pixels.
QPixmap GetCIStartPicture();
