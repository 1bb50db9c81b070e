/*
 * Implements the string list: a vector of string and object pairs with an optional sorted order, a
 * duplicate policy, case-sensitive or case-insensitive comparison, change events, name=value
 * access and conversion to and from line text and delimited text. Every mutation is wrapped in
 * Changing and Changed, which fire the events only while no BeginUpdate is open. Bulk operations
 * hold an update open so that listeners see one pair of events. A sorted list stays in order
 * because new entries go to the insertion point that Find computes, and operations that could
 * break that order raise EListError. An owning list deletes its objects on Delete, Clear,
 * destruction and refused adds.
 */
#include "util/StringList.h"

#include <QStringDecoder>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/CodePages.h"
#include "util/Streams.h"
#include "util/Exception.h"

namespace {

// Characters 1..32 separate items of non-strict delimited text; NUL does not (it ended the
// toolkit's zero-terminated strings, here it is an ordinary character).
bool IsBlankOrControl(QChar C) { return C.unicode() >= 1 && C.unicode() <= 32; }

// Each quote inside S is doubled, so with the quote " the text a"b becomes "a""b". The reserve
// only covers the case with no inner quotes.
QString QuotedStr(const QString& S, QChar Quote) {
    QString result;
    result.reserve(S.size() + 2);
    result += Quote;
    for (QChar c : S) {
        result += c;
        if (c == Quote)
            result += Quote;
    }
    result += Quote;
    return result;
}

// Reads a quoted item starting at Pos (on the opening quote); leaves Pos behind the closing quote,
// or at the end when the quote is never closed (the rest of the text is then the item).
QString ExtractQuoted(const QString& Text, qsizetype& Pos, QChar Quote) {
    QString result;
    // Steps over the opening quote.
    ++Pos;
    const qsizetype n = Text.size();
    while (Pos < n) {
        const QChar c = Text[Pos];
        if (c == Quote) {
            // A doubled quote stands for one quote and does not close the item: "a""b" yields a"b,
            // and Pos ends behind the last quote.
            if (Pos + 1 < n && Text[Pos + 1] == Quote) {
                result += Quote;
                Pos += 2;
                continue;
            }
            ++Pos;
            return result;
        }
        result += c;
        ++Pos;
    }
    return result;
}

// Being noreturn lets the dupError case in AddObject end without a break.
[[noreturn]] void ListError(const QString& Message) { throw EListError(Message); }

}  // namespace

TStringList::TStringList() = default;

TStringList::TStringList(bool OwnsObjects) : FOwnsObjects(OwnsObjects) {}

// A list that does not own its objects leaves them to the caller.
TStringList::~TStringList() {
    if (FOwnsObjects)
        for (const TStringItem& item : FList)
            delete item.FObject;
}

void TStringList::FreeObject(TObject* AObject) const {
    if (FOwnsObjects)
        delete AObject;
}

// Valid indexes are 0..Count()-1, so an empty list rejects every index.
void TStringList::CheckIndex(int Index) const {
    if (Index < 0 || Index >= Count())
        ListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

void TStringList::Changing() {
    if (FUpdateCount == 0 && FOnChanging)
        FOnChanging(this);
}

void TStringList::Changed() {
    if (FUpdateCount == 0 && FOnChange)
        FOnChange(this);
}

// Only the outermost call fires OnChanging, because Changing runs while the count is still 0.
// Nested calls only count.
void TStringList::BeginUpdate() {
    if (FUpdateCount == 0)
        Changing();
    ++FUpdateCount;
}

// Unmatched calls are ignored; the call that brings the count back to 0 fires OnChange.
void TStringList::EndUpdate() {
    if (FUpdateCount <= 0)
        return;
    --FUpdateCount;
    if (FUpdateCount == 0)
        Changed();
}

int TStringList::CompareStrings(const QString& S1, const QString& S2) const {
    return QString::compare(S1, S2, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

int TStringList::Add(const QString& S) { return AddObject(S, nullptr); }

// An unsorted list appends at Count(). A sorted list inserts at the index from Find, and under
// dupAccept that is before existing equal entries: adding b to [a,b,b,c] inserts at index 1.
int TStringList::AddObject(const QString& S, TObject* AObject) {
    int index = Count();
    if (FSorted && Find(S, index)) {
        switch (FDuplicates) {
        case TDuplicates::dupIgnore:
            // The list keeps its entry; an owning list must not leak the refused object.
            FreeObject(AObject);
            return index;
        case TDuplicates::dupError:
            FreeObject(AObject);
            // The list is left unchanged and the refused object is already freed when the error
            // propagates.
            ListError(QStringLiteral("String list does not allow duplicates"));
        case TDuplicates::dupAccept:
            break;
        }
    }
    InsertItem(index, S, AObject);
    return index;
}

// Each entry goes through AddObject, so a sorted target places it in order and applies its
// duplicate policy. The same object pointers end up stored in both lists.
void TStringList::AddStrings(const TStringList& Strings) {
    BeginUpdate();
    for (const TStringItem& item : Strings.FList)
        AddObject(item.FString, item.FObject);
    EndUpdate();
}

void TStringList::AppendRaw(const QString& S, TObject* AObject) { FList.push_back({S, AObject}); }

// Returning early on self-assignment matters, because otherwise Clear would empty the source
// before it is copied.
void TStringList::Assign(const TStringList& Source) {
    if (&Source == this)
        return;
    BeginUpdate();
    Clear();
    FSorted = Source.FSorted;
    FDuplicates = Source.FDuplicates;
    FCaseSensitive = Source.FCaseSensitive;
    FDelimiter = Source.FDelimiter;
    FQuoteChar = Source.FQuoteChar;
    FStrictDelimiter = Source.FStrictDelimiter;
    FNameValueSeparator = Source.FNameValueSeparator;
    FLineBreak = Source.FLineBreak;
    // The source's order is already valid under the copied settings.
    FList.reserve(Source.FList.size());
    for (const TStringItem& item : Source.FList)
        AppendRaw(item.FString, item.FObject);
    EndUpdate();
}

// An empty list fires no events.
void TStringList::Clear() {
    if (FList.empty())
        return;
    Changing();
    std::vector<TStringItem> old;
    old.swap(FList);
    // Freed after the list is empty, so an object's destructor never sees a half-cleared list.
    for (const TStringItem& item : old)
        FreeObject(item.FObject);
    Changed();
}

// The object is freed after the entry is erased, so its destructor sees the list without it.
void TStringList::Delete(int Index) {
    CheckIndex(Index);
    Changing();
    TObject* object = FList[Index].FObject;
    FList.erase(FList.begin() + Index);
    FreeObject(object);
    Changed();
}

// Compares the strings exactly, whatever the case setting, and ignores objects and settings.
bool TStringList::Equals(const TStringList& Strings) const {
    if (Count() != Strings.Count())
        return false;
    for (int i = 0; i < Count(); ++i)
        if (FList[i].FString != Strings.FList[i].FString)
            return false;
    return true;
}

void TStringList::Exchange(int Index1, int Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    Changing();
    ExchangeItems(Index1, Index2);
    Changed();
}

void TStringList::ExchangeItems(int Index1, int Index2) { std::swap(FList[Index1], FList[Index2]); }

// Binary search that needs the list to be in CompareStrings order. Index receives where S is found
// or would be inserted: for d in [a,c,e], i=1 gives c<d so l=2, then i=2 gives e>d so h=1, and
// Index=2 with false. Under dupAccept the search keeps going left, so Index is the first equal
// entry.
bool TStringList::Find(const QString& S, int& Index) const {
    bool found = false;
    int l = 0;
    int h = Count() - 1;
    while (l <= h) {
        const int i = l + (h - l) / 2;
        const int c = CompareStrings(FList[i].FString, S);
        if (c < 0) {
            l = i + 1;
        } else {
            h = i - 1;
            if (c == 0) {
                found = true;
                if (FDuplicates != TDuplicates::dupAccept)
                    l = i;
            }
        }
    }
    Index = l;
    return found;
}

// A sorted list is searched with Find; otherwise the scan is linear and still honours the case
// setting.
int TStringList::IndexOf(const QString& S) const {
    if (FSorted) {
        int index = -1;
        return Find(S, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(FList[i].FString, S) == 0)
            return i;
    return -1;
}

// The name is the text before the first separator. Entries without a separator never match, and
// the scan is linear even in a sorted list.
int TStringList::IndexOfName(const QString& Name) const {
    for (int i = 0; i < Count(); ++i) {
        const QString& s = FList[i].FString;
        const qsizetype p = s.indexOf(FNameValueSeparator);
        if (p >= 0 && CompareStrings(s.left(p), Name) == 0)
            return i;
    }
    return -1;
}

int TStringList::IndexOfObject(const TObject* AObject) const {
    for (int i = 0; i < Count(); ++i)
        if (FList[i].FObject == AObject)
            return i;
    return -1;
}

void TStringList::Insert(int Index, const QString& S) { InsertObject(Index, S, nullptr); }

// Index == Count() is allowed and appends.
void TStringList::InsertObject(int Index, const QString& S, TObject* AObject) {
    if (FSorted)
        ListError(QStringLiteral("Operation not allowed on sorted list"));
    if (Index < 0 || Index > Count())
        ListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    InsertItem(Index, S, AObject);
}

// Does no checks; callers validate the index and the order.
void TStringList::InsertItem(int Index, const QString& S, TObject* AObject) {
    Changing();
    FList.insert(FList.begin() + Index, TStringItem{S, AObject});
    Changed();
}

// NewIndex is the position after the removal: Move(0,2) on [a,b,c] gives [b,c,a]. Equal indexes
// return before the sorted check.
void TStringList::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex)
        return;
    if (FSorted)
        ListError(QStringLiteral("Operation not allowed on sorted list"));
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    BeginUpdate();
    TStringItem item = std::move(FList[CurIndex]);
    FList.erase(FList.begin() + CurIndex);
    FList.insert(FList.begin() + NewIndex, std::move(item));
    EndUpdate();
}

void TStringList::Sort() {
    CustomSort([](TStringList* List, int Index1, int Index2) {
        return List->CompareStrings(List->FList[Index1].FString, List->FList[Index2].FString);
    });
}

// Skips a sorted list as already ordered. This is why SetSorted sorts before it sets the flag.
void TStringList::CustomSort(const TStringListSortCompare& Compare) {
    if (FSorted || Count() < 2)
        return;
    Changing();
    QuickSort(0, Count() - 1, Compare);
    Changed();
}

// The scans stop at R and L. p follows the pivot entry through exchanges, since Compare reads
// items by index rather than by value.
void TStringList::QuickSort(int L, int R, const TStringListSortCompare& Compare) {
    // Hoare partitioning around the middle entry. The scans are bounded so that a comparison that
    // is not a consistent order cannot run them off the list; the smaller part is sorted by recursion
    // and the larger by the loop, which keeps the stack depth logarithmic.
    while (L < R) {
        int i = L;
        int j = R;
        int p = L + (R - L) / 2;
        do {
            while (i < R && Compare(this, i, p) < 0)
                ++i;
            while (j > L && Compare(this, j, p) > 0)
                --j;
            if (i <= j) {
                if (i != j)
                    ExchangeItems(i, j);
                // Once the pivot itself is swapped, p must name its new slot, or later comparisons
                // would be made against a different entry.
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        // The loop continues on whichever side is larger.
        if (j - L < R - i) {
            if (L < j)
                QuickSort(L, j, Compare);
            L = i;
        } else {
            if (i < R)
                QuickSort(i, R, Compare);
            R = j;
        }
    }
}

const QString& TStringList::Strings(int Index) const {
    CheckIndex(Index);
    return FList[Index].FString;
}

// Rejected on a sorted list because the new string could break the order.
void TStringList::SetStrings(int Index, const QString& S) {
    if (FSorted)
        ListError(QStringLiteral("Operation not allowed on sorted list"));
    CheckIndex(Index);
    Changing();
    FList[Index].FString = S;
    Changed();
}

TObject* TStringList::Objects(int Index) const {
    CheckIndex(Index);
    return FList[Index].FObject;
}

void TStringList::SetObjects(int Index, TObject* AObject) {
    CheckIndex(Index);
    Changing();
    FList[Index].FObject = AObject;
    Changed();
}

// Returns an empty string when the entry has no separator.
QString TStringList::Names(int Index) const {
    const QString& s = Strings(Index);
    const qsizetype p = s.indexOf(FNameValueSeparator);
    return p >= 0 ? s.left(p) : QString();
}

QString TStringList::Values(const QString& Name) const {
    const int i = IndexOfName(Name);
    return i >= 0 ? ValueFromIndex(i) : QString();
}

// An empty Value deletes the entry. Otherwise the value replaces the entry, or is added to a new
// empty entry that is then set: with '=' as separator, SetValues("a","1") stores a=1.
void TStringList::SetValues(const QString& Name, const QString& Value) {
    int i = IndexOfName(Name);
    if (!Value.isEmpty()) {
        if (i < 0)
            i = Add(QString());
        SetStrings(i, Name + FNameValueSeparator + Value);
    } else if (i >= 0) {
        Delete(i);
    }
}

// Everything after the first separator is the value, so k=a=b yields a=b. A negative index gives
// an empty string, and an index past the end raises through Strings.
QString TStringList::ValueFromIndex(int Index) const {
    if (Index < 0)
        return QString();
    const QString& s = Strings(Index);
    const qsizetype p = s.indexOf(FNameValueSeparator);
    return p >= 0 ? s.mid(p + 1) : QString();
}

// A new entry has an empty name, so it becomes =Value.
void TStringList::SetValueFromIndex(int Index, const QString& Value) {
    if (!Value.isEmpty()) {
        if (Index < 0)
            Index = Add(QString());
        SetStrings(Index, Names(Index) + FNameValueSeparator + Value);
    } else if (Index >= 0) {
        Delete(Index);
    }
}

// Every item, including the last, is followed by FLineBreak, so [a,b] with \n gives a\nb\n. The
// size is summed first so the string is allocated once.
QString TStringList::Text() const {
    qsizetype size = 0;
    for (const TStringItem& item : FList)
        size += item.FString.size() + FLineBreak.size();
    QString result;
    result.reserve(size);
    for (const TStringItem& item : FList) {
        result += item.FString;
        result += FLineBreak;
    }
    return result;
}

// CR, LF and CRLF each end a line. A final break adds no empty item, and \n\r counts as two
// breaks: a\n\rb gives a, an empty item and b.
void TStringList::SetText(const QString& Value) {
    BeginUpdate();
    Clear();
    const qsizetype n = Value.size();
    qsizetype p = 0;
    while (p < n) {
        const qsizetype start = p;
        while (p < n && Value[p] != QLatin1Char('\n') && Value[p] != QLatin1Char('\r'))
            ++p;
        Add(Value.mid(start, p - start));
        if (p < n && Value[p] == QLatin1Char('\r'))
            ++p;
        if (p < n && Value[p] == QLatin1Char('\n'))
            ++p;
    }
    EndUpdate();
}

// A single empty item is written as two quotes, because an empty result would parse back to an
// empty list.
QString TStringList::BuildDelimited(QChar Delimiter, QChar QuoteChar, bool StrictDelimiter) const {
    if (Count() == 1 && FList[0].FString.isEmpty())
        return QuoteChar.isNull() ? QString() : QString(2, QuoteChar);
    QString result;
    for (int i = 0; i < Count(); ++i) {
        const QString& s = FList[i].FString;
        bool needsQuotes = false;
        for (QChar c : s) {
            // Quoting is needed for the quote character, the delimiter and, unless strict, the
            // characters 1..32. With comma text, [a b, c] gives "a b",c.
            if ((!QuoteChar.isNull() && c == QuoteChar) || c == Delimiter ||
                (!StrictDelimiter && IsBlankOrControl(c))) {
                needsQuotes = true;
                break;
            }
        }
        // Without a quote character there is no way to protect an item; it goes out as it is.
        result += needsQuotes && !QuoteChar.isNull() ? QuotedStr(s, QuoteChar) : s;
        if (i + 1 < Count())
            result += Delimiter;
    }
    return result;
}

// Unless strict, blanks are skipped around items and also end unquoted items, so a b gives the two
// items a and b. An item may be empty: ,a gives an empty item and a. Items go through Add, so a
// sorted list orders them.
void TStringList::ParseDelimited(const QString& Value, QChar Delimiter, QChar QuoteChar, bool StrictDelimiter) {
    BeginUpdate();
    Clear();
    const qsizetype n = Value.size();
    qsizetype p = 0;
    auto skipBlanks = [&] {
        if (!StrictDelimiter)
            while (p < n && IsBlankOrControl(Value[p]))
                ++p;
    };
    skipBlanks();
    while (p < n) {
        QString item;
        if (!QuoteChar.isNull() && Value[p] == QuoteChar) {
            item = ExtractQuoted(Value, p, QuoteChar);
        } else {
            const qsizetype start = p;
            while (p < n && Value[p] != Delimiter && (StrictDelimiter || !IsBlankOrControl(Value[p])))
                ++p;
            item = Value.mid(start, p - start);
        }
        Add(item);
        skipBlanks();
        if (p < n && Value[p] == Delimiter) {
            // A delimiter at the very end stands for a trailing empty item: a, gives a and an
            // empty item.
            if (p + 1 == n)
                Add(QString());
            ++p;
            skipBlanks();
        }
    }
    EndUpdate();
}

QString TStringList::DelimitedText() const { return BuildDelimited(FDelimiter, FQuoteChar, FStrictDelimiter); }

void TStringList::SetDelimitedText(const QString& Value) {
    ParseDelimited(Value, FDelimiter, FQuoteChar, FStrictDelimiter);
}

// Always uses a comma, the double quote and non-strict parsing, whatever the list's settings.
QString TStringList::CommaText() const { return BuildDelimited(QLatin1Char(','), QLatin1Char('"'), false); }

void TStringList::SetCommaText(const QString& Value) {
    ParseDelimited(Value, QLatin1Char(','), QLatin1Char('"'), false);
}

void TStringList::SetSorted(bool Value) {
    if (FSorted == Value)
        return;
    // Turning sorting off keeps the current order.
    if (Value)
        Sort();
    FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
    if (FCaseSensitive == Value)
        return;
    FCaseSensitive = Value;
    if (FSorted) {
        // A sorted list must be in the order of its new comparison.
        FSorted = false;
        SetSorted(true);
    }
}

void TStringList::LoadFromFile(const QString& FileName) {
    // A file with a byte-order mark is decoded by that mark. Otherwise it is tried as UTF-8 and
    // falls back to the ANSI decoding on any UTF-8 error, and the mark itself is dropped.
    SetText(ReadTextFile(FileName, [](QByteArrayView Bytes) {
                QStringDecoder decoder(QStringDecoder::Utf8);
                const QString text = decoder(Bytes);
                return decoder.hasError() ? Platform::DecodeAnsi(Bytes) : text;
            }).Text);
}

void TStringList::SaveToFile(const QString& FileName) const {
    // Writes Text() as UTF-8 without a mark. A failure raises EStreamError naming the file and the
    // platform's error text.
    if (const Platform::TResult result = Platform::ReplaceFileContent(FileName, Text().toUtf8()); !result)
        throw EStreamError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, result.ErrorText));
}
