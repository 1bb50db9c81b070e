// TerminationRequest.h: turns the polite termination signals (SIGTERM, SIGHUP, SIGINT) into a Qt
// signal on the GUI thread, so the launcher closes its window as it would on a close request of the
// desktop (session end, "kill <pid>") instead of dying with its child processes unreaped. One object
// per process, made on the GUI thread; nothing raises (without a pipe the signals keep their default).
#pragma once
#include <QObject>

class QSocketNotifier;

namespace Platform {

class TTerminationRequest : public QObject {
    Q_OBJECT
public:
    explicit TTerminationRequest(QObject* AOwner = nullptr);
    ~TTerminationRequest() override;

signals:
    void Requested(int Signal);

private:
    void Drain();

    QSocketNotifier* FNotifier = nullptr;  // child QObject
};

}  // namespace Platform
