// Jetty.Starter.JavaCommand.h: the Java command line of a catalogue start. TJavaCommandLine takes
// the lists the command-line grammar made, completes them with the defaults (heap, port, context
// path, project file, splash, mobile) and writes the parameter text the Java runtime is started
// with. Values only: the free port comes from the caller, which owns the sockets; any thread.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// What the completion needs to know about this start besides the lists.
struct TJavaStartFacts {
    QString ExeDir;                // the launcher's folder
    QString BLKName;               // the project file
    bool BlkIsChoosed = false;     // the project file was chosen in the open dialog
    QString CustomDir;             // customising folder
    QString ViewerConfigFileName;  // "-dbl_configfile=" given; empty when none
    bool AdminStart = false;
    bool PackAndGo = false;
    bool Java64Bit = false;        // only a 64-bit Java gets a heap option
    quint64 PhysicalBytes = 0;     // the machine's memory
    int ConfiguredHeapMB = 0;      // "VIEWER\MaxHeapSize"; 0: automatic
    QString GivenPort;             // the "embeddedWebAppPort=" value of the command line
};

class TJavaCommandLine {
public:
    QStringList StartParams;  // Java virtual-machine options
    QStringList Args;         // the Java application's arguments
    int Port = 0;             // the server's port
    QString Context;          // the web application's context path

    // Adds what the command line left open; ChoosePort gives a free port when none was given.
    void Complete(const TJavaStartFacts& Facts, const std::function<int()>& ChoosePort);
    // The parameters of the Java executable: class path, main class, options, "-args", arguments.
    QString Build() const;

    // The heap in MB for PhysicalBytes of memory and the configured limit (0: automatic).
    static int JavaHeapSize(quint64 PhysicalBytes, int ConfiguredMB);
    // A 64-bit ELF executable (what decides about the heap option, as the binary type did).
    static bool IsJava64Bit(const QString& FileName);
};
