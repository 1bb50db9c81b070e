// Code a language library must never get to run in the launcher: a constructor that runs as soon as
// the library is loaded as code, and leaves a file behind to prove it.
#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void Planted() {
    if (const char* mark = std::getenv("BL_PLANTED_MARK"))
        if (std::FILE* file = std::fopen(mark, "w"))
            std::fclose(file);
}
