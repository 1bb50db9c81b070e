// Time from the splash's construction to its first paint, offscreen, with the built-in picture:
// create, show, wait until the picture is painted, grab. The first splash of the process (resources
// still to decode, after Qt's own first-widget costs) is reported as the context value first_splash_ms; the benchmark times later ones.
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLabel>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "splash/ETKStartBild.h"

namespace {

using TClock = std::chrono::steady_clock;

// Notes the first paint of the picture box.
class TPaintWatch : public QObject {
public:
    bool Painted = false;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint)
            Painted = true;
        return QObject::eventFilter(Watched, Event);
    }
};

double ShowOneMs(TEtkForm& Owner) {
    const TClock::time_point start = TClock::now();
    TEtkStartBild splash(&Owner);
    TPaintWatch watch;
    splash.findChild<QLabel*>(QStringLiteral("IntroPictureField"))->installEventFilter(&watch);
    splash.show();
    // Paints arrive from the event loop; a deadline keeps a broken set-up from hanging the run.
    const QDeadlineTimer deadline(5000);
    while (!watch.Painted && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const QPixmap grabbed = splash.grab();
    benchmark::DoNotOptimize(grabbed);
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

TEtkForm* Owner = nullptr;  // set by main before the benchmarks run

void BM_SplashFirstPaint(benchmark::State& State) {
    for (auto _ : State)
        State.SetIterationTime(ShowOneMs(*Owner) / 1000.0);
}
BENCHMARK(BM_SplashFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TEtkForm owner;  // the host's place; without a configuration the built-in picture shows
    Owner = &owner;
    // The host window shows before the splash, so Qt's own first-widget costs (style, fonts) are
    // paid by then: a plain label takes them here, reported on their own.
    const TClock::time_point start = TClock::now();
    {
        QLabel label(QStringLiteral("Orvanta Arvelo"));
        label.show();
        benchmark::DoNotOptimize(label.grab());
    }
    benchmark::AddCustomContext("qt_first_widget_ms",
                                std::to_string(std::chrono::duration<double, std::milli>(TClock::now() - start).count()));
    benchmark::AddCustomContext("first_splash_ms", std::to_string(ShowOneMs(owner)));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
