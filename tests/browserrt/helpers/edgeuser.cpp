// Plays a launcher process for the data-folder tests.
//   edgeuser hold <file> [-AppName:X]   creates its browser data folder, writes its path and a
//                                       data file into it, writes the path to <file>, then waits
//                                       until its standard input closes and ends normally
//   edgeuser clear                      runs the start-up clean-up of the data folders
//   edgeuser check <program> <limit-ms> runs the engine test with that check program and limit,
//                                       with the process-wide log as the environment sets it up
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "browser/KVT.Edge.Helper.h"
#include "logging/BLLogging.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("clear")) {
        ClearEdgeDataFolders();
        return 0;
    }
    if (arguments.value(1) == QLatin1String("check")) {
        TEdgeHelper::SetEngineCheckProgram(arguments.value(2));
        const bool usable = TEdgeHelper::CanUseEdge(true, std::chrono::milliseconds(arguments.value(3).toInt()));
        FinalizeLogging();
        return usable ? 0 : 1;
    }
    if (arguments.value(1) != QLatin1String("hold"))
        return 2;
    const QString folder = TEdgeHelper::GetCacheDir();
    QFile data(folder + QStringLiteral("/data.bin"));
    if (!data.open(QIODevice::WriteOnly) || data.write("browser data") < 0)
        return 3;
    data.close();
    QFile out(arguments.value(2));
    if (!out.open(QIODevice::WriteOnly) || out.write(QFile::encodeName(folder)) < 0)
        return 4;
    out.close();
    // Blocks until the test closes our input (or kills us).
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}
