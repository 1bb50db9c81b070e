/*
 * Finds the language section in the bytes of a 64-bit little-endian ELF file and decodes its
 * string table into TLanguageLibraryData. ReadLanguageLibrary reads the file under a size limit
 * and hands the bytes to ParseLanguageLibrary. ParseLanguageLibrary asks FindSection for the
 * section content and walks it with a TByteReader. FindSection checks the section table, the name
 * table and the chosen section against the buffer's size before it reads from them. TByteReader
 * turns any read past its end into a lasting failure, which the parser checks after a run of
 * reads.
 */
#include "platform/LanguageLibraryFile.h"

#include <QFile>
#include <cstring>

#include "platform/CodePages.h"

namespace Platform {

namespace {

// Upper bound for a library file, applied both to the size the file reports and to the bytes
// actually read.
constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

// ELF64 little endian: the header fields and section header layout the reader needs.
constexpr qsizetype ElfHeaderSize = 64;
constexpr qsizetype SectionHeaderSize = 64;
// SHT_NOBITS: a section that occupies no bytes in the file, so its offset and size name no content
// to read.
constexpr quint32 SectionTypeNoBits = 8;

// Reads little-endian numbers and length-prefixed texts from a range of bytes; every read past the
// end marks the reader failed and yields 0 or empty.
class TByteReader {
public:
    TByteReader(const char* Data, qsizetype Size) : FData(Data), FSize(Size) {}
    bool Failed() const { return FFailed; }
    qsizetype Position() const { return FPosition; }
    qsizetype Remaining() const { return FSize - FPosition; }

    // Builds the value from the last byte down, so the first byte ends up lowest: bytes 01 02 with
    // Bytes 2 give 0x0201. Once the reader has failed, every later read fails too, so a caller can
    // check Failed() once after a run of reads.
    quint64 Number(int Bytes) {
        if (FFailed || Bytes > Remaining()) {
            FFailed = true;
            return 0;
        }
        quint64 value = 0;
        for (int i = Bytes - 1; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(FData[FPosition + i]);
        FPosition += Bytes;
        return value;
    }
    QByteArray Bytes(quint64 Length) {
        if (FFailed || Length > static_cast<quint64>(Remaining())) {
            FFailed = true;
            return {};
        }
        QByteArray bytes(FData + FPosition, static_cast<qsizetype>(Length));
        FPosition += static_cast<qsizetype>(Length);
        return bytes;
    }
    // A 4-byte length followed by that many bytes. When the length itself could not be read,
    // Number has already set the failure, so Bytes returns empty.
    QByteArray Text() { return Bytes(Number(4)); }

private:
    const char* FData;
    qsizetype FSize;
    qsizetype FPosition = 0;
    bool FFailed = false;
};

// Bounded only by Size, not by Bytes: callers must already know that Offset plus Size lies inside
// Bytes.
quint64 At(const QByteArray& Bytes, quint64 Offset, int Size) {
    TByteReader reader(Bytes.constData() + Offset, Size);
    return reader.Number(Size);
}

// Offset + Length lies within Size, without overflow.
bool Within(quint64 Offset, quint64 Length, quint64 Size) { return Offset <= Size && Length <= Size - Offset; }

// The two fault kinds: the file is no usable library, or it is one without usable language data.
TLanguageLibraryRead NoLibrary(const QString& Text) { return {TLanguageFileFault::lffNoLibrary, Text}; }
TLanguageLibraryRead NoData(const QString& Text) { return {TLanguageFileFault::lffNoData, Text}; }

// The content of the section Name, or a fault.
TLanguageLibraryRead FindSection(const QByteArray& Bytes, const char* Name, QByteArray& Content) {
    const auto size = static_cast<quint64>(Bytes.size());
    // The ELF header is 64 bytes; once this check passes, every read of the fixed header fields
    // below stays inside the buffer.
    if (size < ElfHeaderSize || std::memcmp(Bytes.constData(), "\x7f" "ELF", 4) != 0)
        return NoLibrary(QStringLiteral("not an ELF file"));
    // Byte 4 is the class (2 = 64-bit) and byte 5 the data encoding (1 = little endian).
    if (Bytes.at(4) != 2 || Bytes.at(5) != 1)
        return NoLibrary(QStringLiteral("not a 64-bit little-endian ELF file"));
    // e_shoff, e_shentsize, e_shnum and e_shstrndx: where the section headers start, how long each
    // is, how many there are, and which one holds the section names.
    const quint64 sectionsOffset = At(Bytes, 0x28, 8);
    const quint64 entrySize = At(Bytes, 0x3A, 2);
    const quint64 count = At(Bytes, 0x3C, 2);
    const quint64 namesIndex = At(Bytes, 0x3E, 2);
    // One check covers the whole table. count and entrySize are at most 0xFFFF each, so their
    // product cannot overflow, and Within guards the addition. An entrySize below 64 is refused
    // because the fields read below reach up to offset 40.
    if (entrySize < SectionHeaderSize || namesIndex >= count || !Within(sectionsOffset, count * entrySize, size))
        return NoLibrary(QStringLiteral("damaged section table"));
    const auto section = [&](quint64 Index, quint64 Field, int Bytes_) {
        return At(Bytes, sectionsOffset + Index * entrySize + Field, Bytes_);
    };
    // The name table's sh_offset (field 24) and sh_size (field 32).
    const quint64 namesOffset = section(namesIndex, 24, 8);
    const quint64 namesSize = section(namesIndex, 32, 8);
    if (!Within(namesOffset, namesSize, size))
        return NoLibrary(QStringLiteral("damaged section names"));
    const auto nameLength = static_cast<quint64>(std::strlen(Name));
    for (quint64 i = 0; i < count; ++i) {
        // sh_name: where this section's name starts inside the name table.
        const quint64 nameOffset = section(i, 0, 4);
        // The name and its terminating NUL lie inside the name table.
        if (nameOffset >= namesSize || nameLength >= namesSize - nameOffset)
            continue;
        const char* candidate = Bytes.constData() + namesOffset + nameOffset;
        // The terminating NUL is compared too, so a longer name that merely starts with Name does
        // not match.
        if (std::memcmp(candidate, Name, nameLength + 1) != 0)
            continue;
        const quint64 offset = section(i, 24, 8);
        const quint64 length = section(i, 32, 8);
        // sh_type sits at field 4. A NOBITS section, or one whose bytes run past the file, counts
        // as damaged data rather than as a missing section. The first section with the name is the
        // one used.
        if (section(i, 4, 4) == SectionTypeNoBits || !Within(offset, length, size))
            return NoData(QStringLiteral("damaged language section"));
        Content = Bytes.mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(length));
        return {};
    }
    return NoData(QStringLiteral("no language section"));
}

}  // namespace

// Data is cleared first and the result is built in a local, which is moved in only after
// everything has parsed. A failed parse therefore leaves Data empty.
TLanguageLibraryRead ParseLanguageLibrary(const QByteArray& Bytes, TLanguageLibraryData& Data) {
    Data = {};
    QByteArray table;
    if (TLanguageLibraryRead found = FindSection(Bytes, LanguageSectionName, table); !found)
        return found;
    TByteReader reader(table.constData(), table.size());
    // sizeof LanguageTableMagic is 8, the NUL included, so all eight bytes must match.
    if (reader.Bytes(sizeof LanguageTableMagic) != QByteArray(LanguageTableMagic, sizeof LanguageTableMagic))
        return NoData(QStringLiteral("unknown language table"));
    const auto spkId = static_cast<qint32>(reader.Number(4));
    const auto maxEntry = static_cast<qint32>(reader.Number(4));
    TLanguageLibraryData data;
    data.SpkId = spkId;
    data.MaxEntry = maxEntry;
    data.Author = DecodeAnsi(reader.Text());
    data.Description = DecodeAnsi(reader.Text());
    data.SPK = DecodeAnsi(reader.Text());
    data.FullName = QString::fromUtf8(reader.Text());
    data.FileVersion = QString::fromUtf8(reader.Text());
    const quint64 count = reader.Number(4);
    // Each entry takes at least 8 bytes: a count beyond that is a lie, not a reason to allocate.
    if (reader.Failed() || maxEntry < 0 || count > static_cast<quint64>(reader.Remaining()) / 8)
        return NoData(QStringLiteral("damaged language table"));
    data.Strings.reserve(static_cast<qsizetype>(count));
    // The loop stops at the first failed read, and the check after it reports that as damage
    // instead of keeping a partial table. Numbers of 0 or below are skipped, and a repeated number
    // keeps the text read last.
    for (quint64 i = 0; i < count && !reader.Failed(); ++i) {
        const auto number = static_cast<qint32>(reader.Number(4));
        const QByteArray text = reader.Text();
        if (!reader.Failed() && number > 0)
            data.Strings.insert(number, QString::fromUtf8(text));
    }
    if (reader.Failed())
        return NoData(QStringLiteral("damaged language table"));
    Data = std::move(data);
    return {};
}

TLanguageLibraryRead ReadLanguageLibrary(const QString& FileName, TLanguageLibraryData& Data) {
    Data = {};
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return NoLibrary(file.errorString());
    if (file.size() > MaxFileSize)
        return NoLibrary(QStringLiteral("larger than %1 bytes").arg(MaxFileSize));
    // Reading one byte past the limit catches content larger than the limit even when size()
    // reported less.
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (bytes.size() > MaxFileSize)
        return NoLibrary(QStringLiteral("larger than %1 bytes").arg(MaxFileSize));
    return ParseLanguageLibrary(bytes, Data);
}

}  // namespace Platform
