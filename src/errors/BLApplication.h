// BLApplication.h: the GUI application object of our programs. Qt cannot carry an exception out of
// an event handler or slot (the program would end); notify catches it there and hands it to the
// application-wide exception handler, so the event loop goes on. GUI thread.
#pragma once
#include <QApplication>

class TBLApplication : public QApplication {
    Q_OBJECT
public:
    TBLApplication(int& Argc, char** Argv);

    bool notify(QObject* Receiver, QEvent* Event) override;
};
