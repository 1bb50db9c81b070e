// DisplayServices.h: what library code asks of the display: text widths in the application's font,
// the screen's pixels per inch and the application icon. Configuration code asks this seam instead of
// Qt's GUI modules, so it links QtCore only and runs in command-line tools. The GUI installs its Qt
// services at start; until then the headless services answer as a 96 pixels-per-inch screen with a
// font of ten pixels per character would, and apply no icon. Install at start-up only; any thread
// may ask.
#pragma once
#include <QString>

class TDisplayServices {
public:
    virtual ~TDisplayServices() = default;
    // Width of Text in pixels in the application's font.
    virtual int TextWidth(const QString& Text) = 0;
    // Logical pixels per inch of the primary screen.
    virtual double PixelsPerInch() = 0;
    // Makes the icon in IconFile the application's and that of every non-dialog window still showing
    // the previous one. False when there is no GUI or the file holds no usable icon.
    virtual bool ApplyApplicationIcon(const QString& IconFile) = 0;
};

class THeadlessDisplayServices : public TDisplayServices {
public:
    int TextWidth(const QString& Text) override { return 10 * static_cast<int>(Text.size()); }
    double PixelsPerInch() override { return 96.0; }
    bool ApplyApplicationIcon(const QString&) override { return false; }
};

// The services in use; never null. The headless ones until InstallDisplayServices is called.
TDisplayServices& CurrentDisplayServices();
// Installs Services (not owned; they must outlive their use) and returns the previous ones. Passing
// nullptr restores the headless services.
TDisplayServices* InstallDisplayServices(TDisplayServices* Services);
