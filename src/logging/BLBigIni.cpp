/*
 * Holds an ini file entirely in memory as a list of sections, each owning its raw "key=value"
 * lines, and writes it back as a whole. The constructor loads through AppendFromFile, which
 * decodes the text, applies the optional line filters and settles repeated sections; reads search
 * sections case-insensitively, starting from the last hit, and every write that changes something
 * marks the object changed. FlushFile, which the destructor also runs, rewrites the file only when
 * a change is pending, and UpdateFile rewrites it regardless. TBiggerIniFile adds numbered lists,
 * colors, fonts, renames and default-aware booleans on top of the same lines.
 */
#include "logging/BLBigIni.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStringDecoder>
#include <cstdio>

#include "platform/AtomicFile.h"
#include "platform/CodePages.h"
#include "util/Streams.h"
#include "util/Exception.h"
#include "util/_4all.h"

namespace {

// Every line written by WriteFile ends in CR LF, whatever ending the loaded file used.
QString LineEnd() { return QStringLiteral("\r\n"); }

bool IsBlankOrTab(QChar C) { return C == QLatin1Char(' ') || C == QLatin1Char('\t'); }

// Applies the optional line filters; false drops the line.
struct TLineOptions {
    bool DropCommentLines = false;
    bool FilterOutInvalid = false;
    bool DropWhiteSpace = false;
    bool DropApostrophes = false;
};

// Only the part around the first '=' is touched: with DropWhiteSpace, "Name \t= 'abc' " becomes
// "Name='abc' "; the key's leading and the value's trailing blanks stay. DropApostrophes then
// strips one pair of matching quotes only when they are the value's first and last characters, so
// the trailing blank here keeps them.
bool FilterItem(QString& Line, const TLineOptions& Options) {
    if (Options.DropCommentLines && Line.startsWith(QLatin1Char(';')))
        return false;
    const qsizetype eq = Line.indexOf(QLatin1Char('='));
    // A line without '=' is no item; it survives unless FilterOutInvalid is set, and key lookups
    // skip it later.
    if (eq < 0)
        return !Options.FilterOutInvalid;
    if (!Options.DropWhiteSpace && !Options.DropApostrophes)
        return true;
    QStringView key = QStringView(Line).left(eq);
    QStringView value = QStringView(Line).mid(eq + 1);
    if (Options.DropWhiteSpace) {
        while (!key.isEmpty() && IsBlankOrTab(key.back()))
            key.chop(1);
        while (!value.isEmpty() && IsBlankOrTab(value.front()))
            value = value.mid(1);
    }
    if (Options.DropApostrophes && value.size() >= 2 && value.front() == value.back() &&
        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
        value = value.mid(1, value.size() - 2);
    // Rebuilt only when one of the two rewriting filters is on; otherwise the line keeps its exact
    // spelling.
    Line = key.toString() + QLatin1Char('=') + value.toString();
    return true;
}

// Lines without '=' give an empty key; callers check for '=' first.
QString KeyOf(const QString& Line) {
    const qsizetype eq = Line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : Line.left(eq);
}

// Case folding makes "Section" and "SECTION" the same key in AppendFromFile's duplicate table,
// matching the case-insensitive IndexOf.
QString FoldedName(const QString& Name) { return Name.toCaseFolded(); }

}  // namespace

// ---- TSectionList ---------------------------------------------------------------------------------

TSectionList::TSectionList() : TStringList(true) {}

// The search starts at the previous hit and wraps around: with five sections and FPrevIndex 3 the
// order is 3, 4, 0, 1, 2, so repeated reads of one section cost a single compare. FPrevIndex is
// updated from a const method, so it changes on every hit.
int TSectionList::IndexOf(const QString& S) const {
    const int n = Count();
    if (n == 0)
        return -1;
    const int start = FPrevIndex >= 0 && FPrevIndex < n ? FPrevIndex : 0;
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        if (QString::compare(Strings(i), S, Qt::CaseInsensitive) == 0) {
            FPrevIndex = i;
            return i;
        }
    }
    return -1;
}

// No check for an existing name is made here; callers look the section up first.
int TSectionList::AddSection(const QString& Name) { return AddObject(Name, new TBLStringList()); }

TBLStringList* TSectionList::Items(int Index) const { return static_cast<TBLStringList*>(Objects(Index)); }

// ---- TBigIniFile ----------------------------------------------------------------------------------

TBigIniFile::TBigIniFile(const QString& FileName, bool ForceUtf8File)
    : FFileName(FileName), FSectionList(std::make_unique<TSectionList>()), FForceUtf8(ForceUtf8File) {
    // A file that does not exist leaves the object empty; its name is still kept for WriteFile.
    AppendFromFile(FileName);
}

// WriteFile raises when the file cannot be replaced; the error is printed to standard error
// because it must not leave the destructor.
TBigIniFile::~TBigIniFile() {
    try {
        FlushFile();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
}

void TBigIniFile::Clear() {
    // An empty object stays unchanged, so clearing it never causes a rewrite.
    if (FSectionList->Count() > 0)
        MarkChanged();
    FSectionList->Clear();
    // The remembered index would otherwise point past the now empty list.
    FPrevSectionIndex = 0;
}

void TBigIniFile::AppendFromFile(const QString& FileName) {
    if (!QFileInfo::exists(FileName))
        return;
    // Invalid byte sequences become replacement characters; nothing stops the load.
    const TTextFileContent content = ReadTextFile(FileName, [this](QByteArrayView Bytes) {
        return FForceUtf8 ? QString::fromUtf8(Bytes) : Platform::DecodeAnsi(Bytes);
    });
    // A UTF-8 mark sets FIsUTF8File, any other mark FIsUnicodeFile; either flag later makes
    // WriteFile write UTF-16LE with a byte order mark.
    if (content.Mark != TByteOrderMark::bomNone)
        (content.Mark == TByteOrderMark::bomUtf8 ? FIsUTF8File : FIsUnicodeFile) = true;
    const QString& text = content.Text;

    const TLineOptions options{FFlagDropCommentLines, FFlagFilterOutInvalid, FFlagDropWhiteSpace, FFlagDropApostrophes};
    // Folded names of the sections present, so duplicates are found without a search per header.
    QHash<QString, int> known;
    // Sections from an earlier load count as well, so a file appended later that repeats one of
    // them goes through the duplicate handling.
    for (int i = 0; i < FSectionList->Count(); ++i)
        known.insert(FoldedName(FSectionList->Strings(i)), i);

    TBLStringList* current = nullptr;            // items of the section being read; null before the first
    std::unique_ptr<TBLStringList> duplicate;    // items of a repeated section, decided on at its end
    int duplicateOf = -1;
    // Runs at the next header and at the end of the text. Without a callback, or when it returns
    // true, the first section is kept and the repeat dropped; when it returns false the repeat's
    // lines replace the first's. Either way the object is marked changed, so the next flush writes
    // the file without the repeat.
    auto settleDuplicate = [&] {
        if (!duplicate)
            return;
        TBLStringList* first = FSectionList->Items(duplicateOf);
        if (FEraseSectionCallback &&
            !FEraseSectionCallback(FSectionList->Strings(duplicateOf), first, duplicate.get())) {
            first->Clear();
            first->AddStrings(*duplicate);
        }
        duplicate.reset();
        MarkChanged();
    };

    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype next = end < 0 ? n : end + 1;
        if (end < 0)
            end = n;
        // A CR before the LF belongs to the line end; so does one ending the text.
        qsizetype stop = end;
        // For "a=1\r\n" end points at the LF and stop at the CR, giving "a=1"; for a final "a=1\r"
        // with no LF the same check strips the CR at the text's end.
        if (stop > start && text[stop - 1] == QLatin1Char('\r'))
            --stop;
        QString line = text.mid(start, stop - start);
        start = next;

        // NUL characters are removed wherever they occur in the line, not only at its end.
        if (line.contains(QChar(0)))
            line.remove(QChar(0));
        if (FFlagTrimRight) {
            qsizetype k = line.size();
            // Every character up to the space, control characters included, counts as trailing
            // blank.
            while (k > 0 && line[k - 1].unicode() <= ' ')
                --k;
            line.truncate(k);
        }
        // A line holding only U+001A is skipped like an empty line.
        if (line.isEmpty() || (line.size() == 1 && line[0] == QChar(0x1A)))
            continue;

        // The test runs on the whole trimmed line, so "[A] ;note" is no header; "[]" is one, with
        // an empty name.
        if (line.size() >= 2 && line.front() == QLatin1Char('[') && line.back() == QLatin1Char(']')) {
            settleDuplicate();
            const QString name = line.mid(1, line.size() - 2);
            const auto found = known.constFind(FoldedName(name));
            if (found != known.constEnd()) {
                duplicate = std::make_unique<TBLStringList>();
                duplicateOf = found.value();
                current = duplicate.get();
            } else {
                const int index = FSectionList->AddSection(name);
                known.insert(FoldedName(name), index);
                current = FSectionList->Items(index);
            }
            continue;
        }
        // Lines before the first header have no section and are dropped, as are lines the filters
        // reject.
        if (!current || !FilterItem(line, options))
            continue;
        current->Add(line);
    }
    // The last section read may be a repeat, and it has no following header to settle it.
    settleDuplicate();
}

int TBigIniFile::FindSection(const QString& Section) {
    // FPrevSectionIndex tracks the last section found or created here, separately from the list's
    // own search start.
    const int index = FSectionList->IndexOf(Section);
    if (index >= 0)
        FPrevSectionIndex = index;
    return index;
}

// Creating a missing section does not mark the object changed: an empty section is never written,
// and the item added afterwards marks it.
TBLStringList* TBigIniFile::SectionItems(const QString& Section) {
    int index = FindSection(Section);
    if (index < 0) {
        index = FSectionList->AddSection(Section);
        FPrevSectionIndex = index;
    }
    return FSectionList->Items(index);
}

// Linear and first match wins; keys are compared case-insensitively but not trimmed, so "Key =1"
// is not found as "Key".
int TBigIniFile::FindItem(const TBLStringList& Items, QStringView Key) {
    for (int i = 0; i < Items.Count(); ++i) {
        const QString& line = Items[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(line).left(eq).compare(Key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TBigIniFile::ReadString(const QString& Section, const QString& Key, const QString& Default) {
    const int section = FindSection(Section);
    if (section < 0)
        return Default;
    const TBLStringList& items = *FSectionList->Items(section);
    const int item = FindItem(items, Key);
    if (item < 0)
        return Default;
    const QString& line = items[item];
    // Everything after the first '=' is the value: "a=b=c" reads "b=c" for key "a".
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

qint32 TBigIniFile::ReadInteger(const QString& Section, const QString& Key, qint32 Default) {
    qint32 value = 0;
    // A missing key reads as empty text, which TryStrToInt rejects, so the default comes back; any
    // text that is no integer does the same.
    return TryStrToInt(ReadString(Section, Key, QString()), value) ? value : Default;
}

bool TBigIniFile::ReadBool(const QString& Section, const QString& Key, bool Default) {
    // Any non-zero integer is true: "2" reads true, "yes" reads the default.
    return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

QDate TBigIniFile::ReadDate(const QString& Section, const QString& Key, const QDate& Default) {
    // Only ISO text parses: "2000-01-31" is a date, "31.01.2000" gives the default.
    const QDate value = QDate::fromString(ReadString(Section, Key, QString()), Qt::ISODate);
    return value.isValid() ? value : Default;
}

QDateTime TBigIniFile::ReadDateTime(const QString& Section, const QString& Key, const QDateTime& Default) {
    const QDateTime value = QDateTime::fromString(ReadString(Section, Key, QString()), Qt::ISODate);
    return value.isValid() ? value : Default;
}

double TBigIniFile::ReadFloat(const QString& Section, const QString& Key, double Default) {
    bool ok = false;
    const double value = ReadString(Section, Key, QString()).toDouble(&ok);
    return ok ? value : Default;
}

QTime TBigIniFile::ReadTime(const QString& Section, const QString& Key, const QTime& Default) {
    const QTime value = QTime::fromString(ReadString(Section, Key, QString()), Qt::ISODate);
    return value.isValid() ? value : Default;
}

void TBigIniFile::WriteString(const QString& Section, const QString& Key, const QString& Value) {
    TBLStringList* items = SectionItems(Section);
    // The key is written as passed; a match found case-insensitively gets the caller's spelling of
    // the key.
    const QString line = Key + QLatin1Char('=') + Value;
    const int item = FindItem(*items, Key);
    if (item < 0) {
        items->Add(line);
    } else {
        // An identical line leaves the object unchanged, so rewriting a value never causes a file
        // write by itself.
        if ((*items)[item] == line)
            return;
        items->SetStrings(item, line);
    }
    MarkChanged();
}

void TBigIniFile::WriteInteger(const QString& Section, const QString& Key, qint32 Value) {
    WriteString(Section, Key, QString::number(Value));
}

void TBigIniFile::WriteBool(const QString& Section, const QString& Key, bool Value) {
    WriteString(Section, Key, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TBigIniFile::WriteDate(const QString& Section, const QString& Key, const QDate& Value) {
    WriteString(Section, Key, Value.toString(Qt::ISODate));
}

void TBigIniFile::WriteDateTime(const QString& Section, const QString& Key, const QDateTime& Value) {
    WriteString(Section, Key, Value.toString(Qt::ISODate));
}

void TBigIniFile::WriteFloat(const QString& Section, const QString& Key, double Value) {
    // The shortest text that reads back as the same double, e.g. 0.1 becomes "0.1", not
    // "0.10000000000000001".
    WriteString(Section, Key, QString::number(Value, 'g', QLocale::FloatingPointShortest));
}

void TBigIniFile::WriteTime(const QString& Section, const QString& Key, const QTime& Value) {
    WriteString(Section, Key, Value.toString(Qt::ISODate));
}

void TBigIniFile::ReadSection(const QString& Section, TStringList& Strings) {
    // Strings is cleared first; only lines with '=' yield a key, so kept invalid lines do not
    // appear.
    Strings.BeginUpdate();
    Strings.Clear();
    const int section = FindSection(Section);
    if (section >= 0) {
        const TBLStringList& items = *FSectionList->Items(section);
        for (int i = 0; i < items.Count(); ++i)
            if (items[i].contains(QLatin1Char('=')))
                Strings.Add(KeyOf(items[i]));
    }
    Strings.EndUpdate();
}

void TBigIniFile::ReadSections(TStringList& Strings) {
    Strings.BeginUpdate();
    Strings.Clear();
    for (int i = 0; i < FSectionList->Count(); ++i)
        Strings.Add(FSectionList->Strings(i));
    Strings.EndUpdate();
}

void TBigIniFile::ReadSectionValues(const QString& Section, TStringList& Strings) {
    Strings.BeginUpdate();
    // Without that flag the section's lines are appended to what Strings already holds.
    if (FFlagClearOnReadSectionValues)
        Strings.Clear();
    const int section = FindSection(Section);
    if (section >= 0)
        Strings.AddStrings(*FSectionList->Items(section));
    Strings.EndUpdate();
}

// Same layout as WriteFile writes: sections without items are left out and each section is
// followed by one empty line.
void TBigIniFile::ReadAll(TStringList& Strings) {
    Strings.BeginUpdate();
    Strings.Clear();
    for (int i = 0; i < FSectionList->Count(); ++i) {
        const TBLStringList& items = *FSectionList->Items(i);
        if (items.Count() == 0)
            continue;
        Strings.Add(QLatin1Char('[') + FSectionList->Strings(i) + QLatin1Char(']'));
        for (int k = 0; k < items.Count(); ++k)
            Strings.Add(items[k]);
        Strings.Add(QString());
    }
    Strings.EndUpdate();
}

void TBigIniFile::FlushFile() {
    // Nothing is written unless a change is pending, so reading alone never touches the file.
    if (FHasChanged)
        WriteFile();
}

void TBigIniFile::UpdateFile() { WriteFile(); }

void TBigIniFile::WriteFile() {
    // An object without a file name only lives in memory.
    if (FFileName.isEmpty())
        return;
    QString text;
    for (int i = 0; i < FSectionList->Count(); ++i) {
        const TBLStringList& items = *FSectionList->Items(i);
        if (items.Count() == 0)
            continue;
        text += QLatin1Char('[') + FSectionList->Strings(i) + QLatin1Char(']') + LineEnd();
        for (int k = 0; k < items.Count(); ++k)
            text += items[k] + LineEnd();
        text += LineEnd();
    }
    QByteArray bytes;
    // A Unicode origin or ForceUtf8 gives UTF-16LE with the mark FF FE; only a plain file without
    // a mark is encoded with the system code page.
    if (FIsUnicodeFile || FIsUTF8File || FForceUtf8) {
        bytes = QByteArray("\xFF\xFE");
        bytes += QStringEncoder(QStringEncoder::Utf16LE)(text);
    } else {
        bytes = Platform::EncodeAnsi(text);
    }

    // Replaced as a whole: a crash or a full disk leaves the old file instead of a truncated one.
    if (const Platform::TResult result = Platform::ReplaceFileContent(FFileName, bytes); !result)
        throw EStreamError(QStringLiteral("Cannot write file \"%1\". %2").arg(FFileName, result.ErrorText));
    // Cleared only after the file was replaced; a failed write raises and keeps the change pending
    // for the next flush.
    FHasChanged = false;
}

void TBigIniFile::EraseSection(const QString& Section) {
    const int section = FindSection(Section);
    if (section < 0)
        return;
    FSectionList->Delete(section);
    // Indices after the deleted section shift down, so the remembered one no longer fits.
    FPrevSectionIndex = 0;
    MarkChanged();
}

void TBigIniFile::DeleteKey(const QString& Section, const QString& Key) {
    const int section = FindSection(Section);
    if (section < 0)
        return;
    TBLStringList* items = FSectionList->Items(section);
    const int item = FindItem(*items, Key);
    if (item < 0)
        return;
    items->Delete(item);
    MarkChanged();
}

bool TBigIniFile::HasSection(const QString& Section) { return FindSection(Section) >= 0; }

bool TBigIniFile::ValueExists(const QString& Section, const QString& Key) {
    const int section = FindSection(Section);
    return section >= 0 && FindItem(*FSectionList->Items(section), Key) >= 0;
}

// ---- TBiggerIniFile -------------------------------------------------------------------------------

void TBiggerIniFile::WriteSectionValues(const QString& Section, const TStringList& Strings) {
    // Empty strings are dropped; the section is created when missing, and the object is marked
    // changed even when the lines are the same.
    TBLStringList* items = SectionItems(Section);
    items->BeginUpdate();
    items->Clear();
    for (int i = 0; i < Strings.Count(); ++i)
        if (!Strings[i].isEmpty())
            items->Add(Strings[i]);
    items->EndUpdate();
    MarkChanged();
}

void TBiggerIniFile::ReadNumberedList(const QString& Section, TStringList& Strings, const QString& Default,
                                      const QString& Prefix, int IndexStart) {
    Strings.BeginUpdate();
    Strings.Clear();
    // Prefix "Item" and IndexStart 1 with ItemCount=3 read Item1, Item2 and Item3; an index
    // missing from the file gives Default in its place.
    const int count = ReadInteger(Section, Prefix + QStringLiteral("Count"), 0);
    for (int i = 0; i < count; ++i)
        Strings.Add(ReadString(Section, Prefix + QString::number(IndexStart + i), Default));
    Strings.EndUpdate();
}

void TBiggerIniFile::WriteNumberedList(const QString& Section, const TStringList& Strings, const QString& Prefix,
                                       int IndexStart) {
    // The old count is read first so that keys beyond the new list are removed: with an old count
    // 5 and two new strings Item1 to Item5 go and only Item1 and Item2 come back.
    const int oldCount = ReadInteger(Section, Prefix + QStringLiteral("Count"), 0);
    for (int i = 0; i < oldCount; ++i)
        DeleteKey(Section, Prefix + QString::number(IndexStart + i));
    WriteInteger(Section, Prefix + QStringLiteral("Count"), Strings.Count());
    for (int i = 0; i < Strings.Count(); ++i)
        WriteString(Section, Prefix + QString::number(IndexStart + i), Strings[i]);
}

quint32 TBiggerIniFile::ReadColor(const QString& Section, const QString& Key, quint32 Default) {
    qint32 value = 0;
    // The signed value is reinterpreted, so "-1" gives 0xFFFFFFFF.
    return TryStrToInt(ReadString(Section, Key, QString()), value) ? static_cast<quint32>(value) : Default;
}

void TBiggerIniFile::WriteColor(const QString& Section, const QString& Key, quint32 Value) {
    WriteString(Section, Key, DollarHex8(Value));
}

TIniFont TBiggerIniFile::ReadFont(const QString& Section, const QString& Key, const TIniFont& Default) {
    TStringList parts;
    parts.SetCommaText(ReadString(Section, Key, QString()));
    qint32 size = 0;
    qint32 color = 0;
    qint32 style = 0;
    // The value must split into exactly four parts, a non-empty name and three integers; anything
    // else returns Default whole, not field by field.
    if (parts.Count() != 4 || parts[0].isEmpty() || !TryStrToInt(parts[1], size) || !TryStrToInt(parts[2], color) ||
        !TryStrToInt(parts[3], style))
        return Default;
    return TIniFont{parts[0], size, static_cast<quint32>(color), style};
}

void TBiggerIniFile::WriteFont(const QString& Section, const QString& Key, const TIniFont& Value) {
    TStringList parts;
    parts.Add(Value.Name);
    parts.Add(QString::number(Value.Size));
    parts.Add(DollarHex8(Value.Color));
    parts.Add(QString::number(Value.Style));
    WriteString(Section, Key, parts.CommaText());
}

bool TBiggerIniFile::RenameSection(const QString& OldSection, const QString& NewSection) {
    const int section = FindSection(OldSection);
    if (section < 0)
        return false;
    const int other = FindSection(NewSection);
    // Finding the same section under the new name is allowed, so only the spelling of its case
    // changes.
    if (other >= 0 && other != section)
        return false;
    SectionList().SetStrings(section, NewSection);
    MarkChanged();
    return true;
}

bool TBiggerIniFile::RenameKey(const QString& Section, const QString& OldKey, const QString& NewKey) {
    const int section = FindSection(Section);
    if (section < 0)
        return false;
    TBLStringList* items = SectionList().Items(section);
    const int item = FindItem(*items, OldKey);
    if (item < 0)
        return false;
    const int other = FindItem(*items, NewKey);
    if (other >= 0 && other != item)
        return false;
    const QString& line = (*items)[item];
    // The old line's text from '=' on is kept, so "Old=5" becomes "New=5".
    items->SetStrings(item, NewKey + line.mid(line.indexOf(QLatin1Char('='))));
    MarkChanged();
    return true;
}

void TBiggerIniFile::WriteBoolDef(const QString& Section, const QString& Key, bool Value, bool Default) {
    // Only values differing from Default are stored; one equal to it removes the key.
    if (Value == Default)
        DeleteKey(Section, Key);
    else
        WriteBool(Section, Key, Value);
}
