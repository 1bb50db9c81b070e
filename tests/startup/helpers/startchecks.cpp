// Runs the start-up checks in a process of its own, as the launcher does, so a test can run them as
// another user or with another user's environment:
//   startchecks acl <folder>     repairs <folder>, prints "warning=<text>" lines and "result=<0|1>"
//   startchecks all <catalogue>  the version check of <catalogue> and the repair of the machine's log
//                                folder; prints "version=<0|1|raised>" and "acl=<0|1>"
#include "app/KVT.Viewer.Helper.h"
#include "app/RQLogFilesACL.h"
#include "logging/BLLogging.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "acl") == 0) {
        TRQLogFilesACL repair(path, [](const QString& Text) { std::printf("warning=%s\n", qPrintable(Text)); });
        std::printf("result=%d\n", repair.CheckAndSetRQLogFilesACL() ? 1 : 0);
        return 0;
    }
    if (std::strcmp(argv[1], "all") == 0) {
        try {
            std::printf("version=%d\n", TKVTViewerHelper::CheckSameVersion(path) ? 1 : 0);
        } catch (const std::exception& error) {
            std::printf("version=raised %s\n", error.what());
        }
        std::printf("acl=%d\n", CheckAndSetRQLogFilesACL() ? 1 : 0);
        FinalizeLogging();
        return 0;
    }
    return 2;
}
