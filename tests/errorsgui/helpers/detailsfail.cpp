// A GUI program whose error-details window cannot be built, because translating its marked texts
// fails: with the argument "std" by a std::exception, else by an object of another type. It closes
// the plain message box it expects and prints its text as "box=<text>"; it prints "returned" when
// the program was not ended after the box.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <stdexcept>

#include "errors/BLQtPresenter.h"
#include "errors/_LanguageDLL.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool standard = argc > 1 && QByteArray(argv[1]) == "std";
    SetTextTranslator([standard](const QString&) -> QString {
        if (standard)
            throw std::runtime_error("translation failed");
        throw 42;
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            std::printf("box=%s\n", box->text().toUtf8().constData());
            std::fflush(stdout);
            box->accept();
        }
    });
    poll.start(5);
    TBLQtPresenter::ShowErrorDetailsWindow({{QStringLiteral("Zeile 1"), QStringLiteral("Zeile 2")}, {},
                                            QStringLiteral("fehler.log"), QStringLiteral("Fehlerdetails")});
    std::printf("returned\n");
    return 0;
}
