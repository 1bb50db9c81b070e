// Prints the process's private temporary folder ("folder=...", "same=1" when a second call answers
// the same folder) after creating a file in it, then ends normally, so a test can see that the
// folder is unique per process and gone after exit.
#include "platform/PrivateTemp.h"

#include <cstdio>

int main() {
    const Platform::TPrivateTempFolder& folder = Platform::ProcessTempFolder();
    if (!folder.Status()) {
        std::fprintf(stderr, "%s\n", qPrintable(folder.Status().ErrorText));
        return 1;
    }
    QFile file;
    if (!folder.CreateNewFile(QStringLiteral("work.tmp"), file) || file.write("x") != 1)
        return 2;
    std::printf("folder=%s\nsame=%d\n", folder.Path().toUtf8().constData(),
                &Platform::ProcessTempFolder() == &folder && Platform::ProcessTempFolder().Path() == folder.Path());
    return 0;
}
