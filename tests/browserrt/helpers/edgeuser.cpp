// Plays a launcher process for the data-folder tests.
//   edgeuser hold <file> [-AppName:X]   creates its browser data folder, writes its path and a
//                                       data file into it, writes the path to <file>, then waits
//                                       until its standard input closes and ends normally
//   edgeuser clear                      runs the start-up clean-up of the data folders
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "browser/KVT.Edge.Helper.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("clear")) {
        ClearEdgeDataFolders();
        return 0;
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
