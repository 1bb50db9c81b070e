// screengrab OUTPUT.png: saves the whole screen of the X display as a picture (a screenshot of
// windows of other processes, as the user sees them).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2 || QGuiApplication::primaryScreen() == nullptr)
        return 2;
    return QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
