// LanguageLibraryFile.h: reads a language library as a data file, as Windows loads such libraries
// "as data files": the string table that langgen stores in the ELF section ".rqcat_lang" of the
// shared object. The file is only read, never loaded or mapped executable, so a library planted
// beside the program runs none of its code. Every offset and length is checked against the bytes
// read: a malformed file gives an error, never a crash. Any thread; nothing throws.
#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>

#include "platform/Result.h"

namespace Platform {

// The facts and strings of one language library.
struct TLanguageLibraryData {
    QString Author;       // the 8-bit texts are in the ANSI code page (Windows-1252)
    QString Description;
    QString SPK;
    QString FullName;     // UTF-8
    QString FileVersion;  // "1.0.0"
    int SpkId = 0;
    int MaxEntry = 0;
    QHash<int, QString> Strings;  // number -> text
};

// The section's name and the first bytes of its content.
inline constexpr char LanguageSectionName[] = ".rqcat_lang";
inline constexpr char LanguageTableMagic[8] = {'R', 'Q', 'L', 'A', 'N', 'G', '\x01', '\0'};

// What went wrong, for the loader's two messages: the file is no readable library at all, or it is
// one without (usable) language data.
enum class TLanguageFileFault : int { lffNone = 0, lffNoLibrary = 1, lffNoData = 2 };

struct [[nodiscard]] TLanguageLibraryRead {
    TLanguageFileFault Fault = TLanguageFileFault::lffNone;
    QString ErrorText;
    explicit operator bool() const { return Fault == TLanguageFileFault::lffNone; }
};

// Parses the whole content of a library file.
TLanguageLibraryRead ParseLanguageLibrary(const QByteArray& Bytes, TLanguageLibraryData& Data);
// Reads FileName (at most 64 MiB) and parses it.
TLanguageLibraryRead ReadLanguageLibrary(const QString& FileName, TLanguageLibraryData& Data);

}  // namespace Platform
