// BLQtPresenter.h: the presenter of GUI programs. It shows every request as a task dialog (or the
// file dialog) on the GUI thread; a request from another thread is carried over with a blocking
// queued call and its answer returned, so the asking thread waits while the GUI thread keeps
// running. Create it on the GUI thread after the QApplication and install it with InstallPresenter;
// a GUI thread that blocks on a worker which asks for a message deadlocks, as with any modal call.
#pragma once
#include <QObject>

#include "util/Presenter.h"

class QWidget;

class TBLQtPresenter : public TPresenter {
public:
    TBLQtPresenter();
    int Present(TPresenterMessage& Message) override;
    bool PresentFileDialog(TPresenterFileRequest& Request) override;
    // The error-details window, modal. When it cannot be shown the lines appear in a plain message
    // box and then the program ends with exit code 1, so the user still sees them.
    void PresentErrorDetails(const TPresenterErrorDetails& Request) override;
    // The main window's caption when it is one of our forms, else the application's display name.
    QString DialogTitle() override;

    // The GUI-thread half of Present; public for tests that drive a dialog themselves.
    static int ShowTaskDialog(TPresenterMessage& Message);
    static void ShowErrorDetailsWindow(const TPresenterErrorDetails& Request);

private:
    QObject FGuiThread;  // lives on the GUI thread: the target of the blocking queued calls
};
