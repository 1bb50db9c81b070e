// DialogTestSupport.h: drives modal dialogs from a timer, so a test never blocks on one.
#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "errors/BLQtPresenter.h"
#include "util/Presenter.h"

// Calls Action once with the next modal window of type T, from inside its event loop. The driver
// stops after DeadlineMs; a dialog it never saw is then closed by the test's own expectations.
template <typename T>
void DriveNextDialog(std::function<void(T*)> Action, int DeadlineMs = 10000) {
    auto* timer = new QTimer(qApp);
    auto* started = new QElapsedTimer();
    started->start();
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, started, Action, DeadlineMs] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        const bool expired = started->elapsed() > DeadlineMs;
        if ((dialog && dialog->isVisible()) || expired) {
            timer->stop();
            timer->deleteLater();
            delete started;
            if (dialog && !expired)
                Action(dialog);
        }
    });
    timer->start(5);
}

inline void SendKey(QWidget* Target, int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, Key, Modifiers);
    QApplication::sendEvent(Target, &press);
}

// Installs the Qt presenter for the lifetime of the object (never globally: a modal dialog nobody
// drives would hang the suite).
class TInstalledQtPresenter {
public:
    TInstalledQtPresenter() : FPrevious(InstallPresenter(&FPresenter)) {}
    ~TInstalledQtPresenter() { InstallPresenter(FPrevious); }
    TInstalledQtPresenter(const TInstalledQtPresenter&) = delete;
    TInstalledQtPresenter& operator=(const TInstalledQtPresenter&) = delete;

private:
    TBLQtPresenter FPresenter;
    TPresenter* FPrevious;
};
