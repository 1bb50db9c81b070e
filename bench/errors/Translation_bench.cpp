// Translation through language libraries: Translate of a marked text with the program's three
// libraries loaded and the search list built, and building the search list of a German library of
// 20 000 texts (generated at build time by langgen from MakeLargeTable.cmake).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

#include "errors/BLL_PluginMan.h"
#include "errors/_LanguageDLL.h"

namespace {

// A program folder with the given libraries in its "lang" subfolder.
struct TProgramFolder {
    QTemporaryDir Dir;
    explicit TProgramFolder(const QStringList& Libraries) {
        QDir().mkpath(Dir.filePath(QStringLiteral("lang")));
        for (const QString& library : Libraries)
            QFile::copy(library, Dir.filePath(QStringLiteral("lang/") + QFileInfo(library).fileName()));
    }
};

QString ProgramLibrary(const char* Code) {
    return QStringLiteral(BL_LANG_DIR "/RQCatalog_lang_%1.so").arg(QLatin1String(Code));
}

void BM_TranslateMarkedText(benchmark::State& State) {
    TProgramFolder folder({ProgramLibrary("de"), ProgramLibrary("en"), ProgramLibrary("fr")});
    TBLLPluginManager manager;
    manager.SetFileName(QStringLiteral("RQCatalog_"));
    manager.SetProgramDir(folder.Dir.path());
    SetPluginManager(&manager);
    SetLanguage(QStringLiteral("FR"));
    const QString text = QStringLiteral("!!Die Projekt-Konfiguration wurde soeben freigegeben.");
    if (Translate(text) != QStringLiteral("La configuration du projet vient d'être libérée."))
        State.SkipWithError("the libraries do not translate");
    for (auto _ : State)
        benchmark::DoNotOptimize(Translate(text));
    SetLanguage(QStringLiteral("DE"));
    SetPluginManager(nullptr);
}
BENCHMARK(BM_TranslateMarkedText);

void BM_BuildSearchlist20000(benchmark::State& State) {
    TProgramFolder folder({QStringLiteral(BL_BENCH_LANG_DIR "/RQCatalog_lang_de.so")});
    for (auto _ : State) {
        State.PauseTiming();
        auto manager = std::make_unique<TBLLPluginManager>();
        manager->SetFileName(QStringLiteral("RQCatalog_"));
        manager->SetProgramDir(folder.Dir.path());
        manager->SetOffset(20000);
        manager->LoadPlugins();
        State.ResumeTiming();
        // The first lookup builds the search list.
        benchmark::DoNotOptimize(manager->GetStrIdByString(QStringLiteral("DE"), QStringLiteral("nicht da")));
        State.PauseTiming();
        if (manager->GetMaxEntrys() != 20000 ||
            manager->GetStrIdByString(QStringLiteral("DE"),
                                      QStringLiteral("Ersatzteil 19999: Schraube für die Baugruppe 19999 prüfen")) != 19999)
            State.SkipWithError("the search list is not complete");
        manager.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_BuildSearchlist20000)->Unit(benchmark::kMillisecond);

}  // namespace
