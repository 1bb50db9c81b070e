// Fuzzes the reader of language libraries: any bytes must parse or be refused with a fault and a
// text, never crash or read outside the input; what parsed is a table the loader can use.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "platform/LanguageLibraryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size) {
    const QByteArray bytes(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    Platform::TLanguageLibraryData table;
    const Platform::TLanguageLibraryRead read = Platform::ParseLanguageLibrary(bytes, table);
    if (!read && read.ErrorText.isEmpty())
        std::abort();  // a refusal always says why
    if (read && table.MaxEntry < 0)
        std::abort();
    for (auto it = table.Strings.cbegin(); it != table.Strings.cend(); ++it)
        if (it.key() <= 0)
            std::abort();  // numbers start at 1
    return 0;
}
