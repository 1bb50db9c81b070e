// Plays a process that replaces one file again and again: "replace_file FILE SIZE COUNT" writes
// COUNT times SIZE bytes of one letter (a different letter each time) through the atomic writer,
// printing "wrote <n>" after each. Exit 0 when all succeeded, 3 with the error otherwise.
#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "platform/AtomicFile.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: replace_file FILE SIZE COUNT\n");
        return 2;
    }
    const QString fileName = QString::fromLocal8Bit(argv[1]);
    const int size = std::atoi(argv[2]);
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        const Platform::TResult result = Platform::ReplaceFileContent(fileName, QByteArray(size, static_cast<char>('a' + i % 26)));
        if (!result) {
            std::fprintf(stderr, "%s\n", qPrintable(result.ErrorText));
            return 3;
        }
        std::printf("wrote %d\n", i);
        std::fflush(stdout);
    }
    return 0;
}
