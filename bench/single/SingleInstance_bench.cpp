// The second start's hand-over: from starting a second process with the same -AppName: to the
// hand-over signal on the running instance's GUI thread (the running instance is this process).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "host/SingleInstance.h"

namespace {

QCoreApplication& Application() {
    static int argc = 1;
    static char name[] = "single_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

void BM_HandOverFromSecondStartToSignal(benchmark::State& State) {
    Application();
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Set for the rest of the benchmark process: the second process inherits it.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString app = QStringLiteral("Bench");
    InitSingleInstance(app, {QStringLiteral("RQCatalog"), QStringLiteral("-AppName:") + app});
    TSingleInstanceMutex mutex;
    TSingleInstanceListener listener;
    bool received = false;
    QObject::connect(&listener, &TSingleInstanceListener::HandOverReceived, &listener,
                     [&received](const QString&) { received = true; });
    if (!mutex.Owned() || !listener.Start()) {
        State.SkipWithError("no running instance");
        return;
    }
    const QStringList arguments{"activate", "-AppName:" + app, "k_vari=4711", "search_value_1=two words"};
    for (auto _ : State) {
        received = false;
        QProcess second;
        QElapsedTimer clock;
        clock.start();
        second.start(QStringLiteral(BL_HELPERS_DIR "/single_second"), arguments);
        while (!received && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        State.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        second.waitForFinished(10000);
        if (!received || second.exitCode() != 0) {
            State.SkipWithError("the hand-over did not arrive");
            return;
        }
    }
}

}  // namespace

BENCHMARK(BM_HandOverFromSecondStartToSignal)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10);
