// Shows the built-in splash with the fonts this process finds (FONTCONFIG_FILE chooses them) and the
// longest load text, saves its picture to the file named by the first argument and writes one line
// per text: "name<TAB>x y width height<TAB>needed width, height<TAB>font family".
#include <QApplication>
#include <QDeadlineTimer>
#include <QFontInfo>
#include <QLabel>
#include <chrono>
#include <cstdio>

#include "forms/EtkForms.h"
#include "forms/QtDisplayServices.h"
#include "splash/ETKStartBild.h"
#include "util/DisplayServices.h"

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s picture.png\n", argv[0]);
        return 2;
    }
    TQtDisplayServices displayServices;
    InstallDisplayServices(&displayServices);
    TEtkForm owner;
    TEtkStartBild splash(&owner, {.Delayed = 1ms, .Delayed2 = 2ms, .Ende = 10s});
    auto* load = splash.findChild<QLabel*>(QStringLiteral("LabelLoad"));
    // Until the slow-loading timers have shown the longest text.
    const QDeadlineTimer deadline(10s);
    while (!load->text().startsWith(QStringLiteral("Stark")) && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    splash.show();
    QApplication::processEvents();
    if (!splash.grab().save(QString::fromLocal8Bit(argv[1])))
        return 1;
    for (const char* name : {"lblHTMLInfo", "lb_Marke", "LabelLoad"}) {
        auto* label = splash.findChild<QLabel*>(QLatin1String(name));
        const QRect r = label->geometry();
        const QSize needed = label->sizeHint();
        std::printf("%s\t%d %d %d %d\t%d %d\t%s\n", name, r.x(), r.y(), r.width(), r.height(), needed.width(),
                    needed.height(), qPrintable(QFontInfo(label->font()).family()));
    }
    std::printf("window\t0 0 %d %d\t0 0\t-\n", splash.width(), splash.height());
    return 0;
}
