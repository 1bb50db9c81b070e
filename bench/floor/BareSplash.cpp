// The floor of the first visible window: a bare Qt Widgets program that shows a picture in a frameless
// window, as the splash does, and nothing else. With --quit it ends as soon as its QApplication
// exists: the floor of a second start that only hands over.
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QStringList>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.contains(QStringLiteral("--quit")))
        return 0;
    QLabel splash;
    splash.setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    splash.setPixmap(QPixmap(args.value(1)));
    splash.adjustSize();
    splash.move(splash.screen()->availableGeometry().center() - splash.rect().center());
    splash.show();
    return QApplication::exec();
}
