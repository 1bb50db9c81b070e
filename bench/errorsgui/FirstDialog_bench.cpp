// Time from a message call to its dialog window being exposed, offscreen: the first dialog of the
// process (style, fonts and icons still to load; reported as the context value first_dialog_ms) and
// every later one (the benchmark). Each dialog is answered as soon as it is exposed.
#include <QApplication>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <chrono>

#include "errors/BLQtPresenter.h"
#include "errors/BLTaskDialogTemplate.h"
#include "errors/EtkDialogs.h"

namespace {

using TClock = std::chrono::steady_clock;

// Notes when the modal task dialog's window is exposed and then closes it with OK.
class TExposeWatch : public QObject {
public:
    TClock::time_point Exposed;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Expose) {
            auto* dialog = qobject_cast<TBLCustomTaskDialog*>(QApplication::activeModalWidget());
            auto* window = qobject_cast<QWindow*>(Watched);
            if (dialog && window && dialog->windowHandle() == window && window->isExposed()) {
                Exposed = TClock::now();
                QMetaObject::invokeMethod(dialog, [dialog] { dialog->ClickButton(1); }, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(Watched, Event);
    }
};

double ShowOneMs(TExposeWatch& Watch) {
    const TClock::time_point called = TClock::now();
    ShowInformation(QStringLiteral("Der Katalog wurde erfolgreich aktualisiert."));
    return std::chrono::duration<double, std::milli>(Watch.Exposed - called).count();
}

TExposeWatch* Watch = nullptr;  // set by main before the benchmarks run

void BM_DialogShown(benchmark::State& State) {
    for (auto _ : State)
        State.SetIterationTime(ShowOneMs(*Watch) / 1000.0);
}
BENCHMARK(BM_DialogShown)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TBLQtPresenter presenter;
    InstallPresenter(&presenter);
    TExposeWatch watch;
    Watch = &watch;
    app.installEventFilter(&watch);
    benchmark::AddCustomContext("first_dialog_ms", std::to_string(ShowOneMs(watch)));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    InstallPresenter(nullptr);
    return 0;
}
