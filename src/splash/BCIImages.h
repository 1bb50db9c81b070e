// BCIImages.h: the maker's corporate pictures, compiled in as Qt resources at 1x and 2x: the default
// start picture (800 x 614), the logo in two sizes and the logo line. The pictures are decoded on
// first request and kept until program end. GUI thread only; nothing raises.
#pragma once
#include <QImage>
#include <QPixmap>
#include <QString>

class TfrmCIImageModule {
public:
    static TfrmCIImageModule& Instance();

    QPixmap ImageCILogo() const { return Picture(FImageCILogo, FImageCILogo2x); }
    QPixmap ImageBLLogo() const { return Picture(FImageBLLogo, FImageBLLogo2x); }
    QPixmap ImageBLLogoSmall() const { return Picture(FImageBLLogoSmall, FImageBLLogoSmall2x); }
    QPixmap ImageLogoLine() const { return Picture(FImageLogoLine, FImageLogoLine2x); }

private:
    TfrmCIImageModule();
    // The 2x picture on a high-density screen (device pixel ratio set), else the 1x one.
    static QPixmap Picture(const QImage& Image, const QImage& Image2x);

    QImage FImageCILogo, FImageCILogo2x;
    QImage FImageBLLogo, FImageBLLogo2x;
    QImage FImageBLLogoSmall, FImageBLLogoSmall2x;
    QImage FImageLogoLine, FImageLogoLine2x;
};

// The default start picture, 800 x 614 logical pixels.
QPixmap GetCIStartPicture();
