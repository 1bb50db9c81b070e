// QtDisplayServices.h: the display seam answered by Qt's GUI: the application font, the primary
// screen and the application and window icons. Installed by GUI programs once their QGuiApplication
// exists; GUI thread for the icon, any thread for the rest.
#pragma once
#include "util/DisplayServices.h"

class TQtDisplayServices : public TDisplayServices {
public:
    int TextWidth(const QString& Text) override;
    double PixelsPerInch() override;
    bool ApplyApplicationIcon(const QString& IconFile) override;
};
