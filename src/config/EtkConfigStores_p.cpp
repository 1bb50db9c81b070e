/*
 * Shared helpers for the two configuration stores: escaping list items into one "|"-joined text
 * and back, copying between TStringList and QStringList, splitting typed raw text, reading UTF-8
 * while keeping a leading U+FEFF, and deciding whether a config file can be written. The templates
 * below do font, rectangle, copy and text-extraction work through each store's public reads and
 * writes alone. Those that write wrap their writes in InOneBatch. They are instantiated at the end
 * for TEtkConfigXML and TEtkConfigXMLFast, so the header only declares them.
 */
#include "config/EtkConfigStores_p.h"

#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "config/BL.Config.Locker.h"
#include "config/ETKConfigDomXML.h"
#include "config/EtkConfigFastDomXml.h"

#include "platform/FileLock.h"
#include "util/StringList.h"
#include "util/_4all.h"

namespace {

// Keeps a sorted list unsorted while it is filled in stored order, and sorts it again afterwards.
class TUnsortedWhileFilling {
public:
    // Switches sorting off so that Add keeps the items in the given order; the destructor turns it
    // back on even when filling throws.
    explicit TUnsortedWhileFilling(TStringList& List) : FList(List), FWasSorted(List.Sorted()) {
        if (FWasSorted)
            FList.SetSorted(false);
    }
    ~TUnsortedWhileFilling() {
        if (FWasSorted)
            FList.SetSorted(true);
    }

private:
    TStringList& FList;
    bool FWasSorted;
};

// A "#" whose next four characters are not all hex digits (a negative HexDigit) is copied as it
// is, and scanning goes on with the character after it.
QString DecodeListItem(QStringView Item) {
    QString result;
    result.reserve(Item.size());
    for (qsizetype i = 0; i < Item.size(); ++i) {
        if (Item[i] == QLatin1Char('#') && i + 4 < Item.size()) {
            int value = 0;
            bool hex = true;
            for (int k = 1; hex && k <= 4; ++k) {
                const int digit = HexDigit(Item[i + k]);
                hex = digit >= 0;
                value = value * 16 + digit;
            }
            if (hex) {
                result += QChar(static_cast<char16_t>(value));
                i += 4;
                continue;
            }
        }
        result += Item[i];
    }
    return result;
}

}  // namespace

// Escaping "#" as well as "|" keeps the decoding unambiguous. For example, {"a|b", "c"} with
// letters gives "sa#007Cb|sc", and a literal "#" becomes "#0023".
QString EncodeListItems(const QStringList& Items, bool WithLetters) {
    QString text;
    for (qsizetype i = 0; i < Items.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('|');
        if (WithLetters)
            text += QLatin1Char('s');
        for (QChar c : Items[i]) {
            if (c == QLatin1Char('|') || c == QLatin1Char('#'))
                text += QStringLiteral("#%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
            else
                text += c;
        }
    }
    return text;
}

QStringList DecodeListItems(QStringView Text, bool WithLetters) {
    QStringList items;
    if (Text.isEmpty())
        return items;
    // Splitting is safe because escaped items contain no "|"; the type letter is dropped before
    // the item is decoded.
    for (QStringView item : Text.split(QLatin1Char('|')))
        items << DecodeListItem(WithLetters ? item.mid(1) : item);
    return items;
}

void Fill(TStringList& List, const QStringList& Items) {
    // The guard is built before BeginUpdate, so it is destroyed after EndUpdate, and any re-sort
    // happens once, after the whole fill.
    TUnsortedWhileFilling guard(List);
    List.BeginUpdate();
    List.Clear();
    for (const QString& item : Items)
        List.Add(item);
    List.EndUpdate();
}

QStringList ToQStringList(const TStringList& List) {
    QStringList items;
    items.reserve(List.Count());
    for (int i = 0; i < List.Count(); ++i)
        items << List[i];
    return items;
}

bool SplitRawData(bool Found, const QString& Text, int& Typ, QString& Data) {
    Typ = -1;
    Data.clear();
    if (!Found || Text.isEmpty())
        return false;
    // Typ is the position of the first character in "sibl", 0 to 3. For example, "i42" gives Typ 1
    // and Data "42".
    const int index = QStringLiteral("sibl").indexOf(Text.front());
    if (index < 0)
        return false;
    Typ = index;
    Data = Text.mid(1);
    return true;
}

QString FromUtf8Text(std::string_view Text) {
    // These three bytes are the UTF-8 form of U+FEFF, which fromUtf8 would drop, so the character
    // is put back by hand.
    if (Text.starts_with("\xEF\xBB\xBF"))
        return QChar(0xFEFF) + QString::fromUtf8(Text.data() + 3, static_cast<qsizetype>(Text.size()) - 3);
    return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

QString NameWithoutFolder(const QString& FileName) { return QFileInfo(FileName).fileName(); }

bool IsConfigFileReadonly(const QString& FileName) {
    if (Platform::FileExists(FileName))
        return !Platform::IsFileWritable(FileName);
    QString folder = QFileInfo(FileName).absolutePath();
    // For a missing file, this walks up to the nearest existing folder. For example, for
    // "/a/b/c.cfg" with only "/a" present, the result depends on whether "/a" is writable. If even
    // the root does not exist, the file counts as read-only.
    while (!Platform::FolderExists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return true;
        folder = parent;
    }
    return !Platform::IsFolderWritable(folder);
}

std::function<void()> TFileWaitReport::OnWait() {
    // The lambda captures this, so the report must outlive every call of the returned function.
    // Only the first call with a handler set reports; later calls do nothing.
    return [this] {
        if (FReported || !FHandler)
            return;
        FReported = true;
        TLockInfo lockedBy;
        // Asks a locker for the same file who holds its lock, so the handler gets that record next
        // to the file name.
        TFileConfigLocker(FFileName, nullptr).IsLockedByOther(lockedBy);
        FHandler(FFileName, lockedBy);
    };
}

template <class TStore>
void ReadStoreFont(TStore& Store, const QString& Key, TEtkFontData& Font) {
    // Values sit under Key\TFont\<field>; a missing value takes the one from a default-constructed
    // TEtkFontData.
    const QString base = Key + QLatin1String("\\TFont\\");
    const TEtkFontData defaults;
    Font.CharSet = Store.ReadInteger(base + QLatin1String("CharSet"), defaults.CharSet);
    Font.Pitch = Store.ReadInteger(base + QLatin1String("Pitch"), defaults.Pitch);
    Font.Size = Store.ReadInteger(base + QLatin1String("Size"), defaults.Size);
    Font.Style = Store.ReadInteger(base + QLatin1String("Style"), defaults.Style);
    Font.Color = Store.ReadString(base + QLatin1String("Color"), defaults.Color);
    Font.Name = Store.ReadString(base + QLatin1String("Name"), defaults.Name);
}

template <class TStore>
void WriteStoreFont(TStore& Store, const QString& Key, const TEtkFontData& Font) {
    const QString base = Key + QLatin1String("\\TFont\\");
    InOneBatch(Store, [&] {
        Store.WriteInteger(base + QLatin1String("CharSet"), Font.CharSet);
        Store.WriteInteger(base + QLatin1String("Pitch"), Font.Pitch);
        Store.WriteInteger(base + QLatin1String("Size"), Font.Size);
        Store.WriteInteger(base + QLatin1String("Style"), Font.Style);
        Store.WriteString(base + QLatin1String("Color"), Font.Color);
        Store.WriteString(base + QLatin1String("Name"), Font.Name);
    });
}

template <class TStore>
int ReadStoreRectCount(TStore& Store, const QString& Key) {
    bool ok = false;
    // Count is an attribute of Key\Rect; a missing or non-numeric Count gives -1.
    const int count = Store.ReadAttribute(Key + QLatin1String("\\Rect"), QStringLiteral("Count")).toInt(&ok);
    return ok ? count : -1;
}

template <class TStore>
bool ReadStoreRect(TStore& Store, const QString& Key, std::vector<TEtkRect>& Rects, int High) {
    // Count holds the highest index, not the number of rects. Rects is not resized: it must
    // already have more than last entries, and entries after last stay untouched.
    const int last = Store.ReadRectCount(Key);
    if (last < 0 || last > High || static_cast<int>(Rects.size()) <= last)
        return false;
    const QString base = Key + QLatin1String("\\Rect\\TRect");
    for (int i = 0; i <= last; ++i) {
        const QString key = base + QString::number(i);
        Rects[static_cast<size_t>(i)] = {Store.ReadAttributeInt(key, QStringLiteral("Left"), 0),
                                         Store.ReadAttributeInt(key, QStringLiteral("Top"), 0),
                                         Store.ReadAttributeInt(key, QStringLiteral("Right"), 0),
                                         Store.ReadAttributeInt(key, QStringLiteral("Bottom"), 0)};
    }
    return true;
}

template <class TStore>
void WriteStoreRect(TStore& Store, const QString& Key, const std::vector<TEtkRect>& Rects, int High) {
    const QString rectKey = Key + QLatin1String("\\Rect");
    InOneBatch(Store, [&] {
        // Deleting first removes the TRect entries of an earlier, longer list.
        if (Store.KeyExists(rectKey))
            Store.DeleteKey(rectKey);
        // For example, three rects with High 10 give last 2, so Count is "2" and TRect0 to TRect2
        // are written. An empty vector gives Count "-1" and no rects, which ReadStoreRect then
        // rejects.
        const int last = std::min(High, static_cast<int>(Rects.size()) - 1);
        Store.WriteAttribute(rectKey, QStringLiteral("Count"), QString::number(last));
        for (int i = 0; i <= last; ++i) {
            const QString key = rectKey + QLatin1String("\\TRect") + QString::number(i);
            const TEtkRect& rect = Rects[static_cast<size_t>(i)];
            Store.WriteAttribute(key, QStringLiteral("Top"), QString::number(rect.Top));
            Store.WriteAttribute(key, QStringLiteral("Left"), QString::number(rect.Left));
            Store.WriteAttribute(key, QStringLiteral("Right"), QString::number(rect.Right));
            Store.WriteAttribute(key, QStringLiteral("Bottom"), QString::number(rect.Bottom));
        }
    });
}

// Both walk the keys with a stack of their own: the depth of a tree is the file's.
template <class TStore>
void AssignStoreData(TStore& Store, TStore& Source, const QString& Key) {
    // Copies Source's tree below Key depth-first, node before children. Raw data is written only
    // when Source has some.
    InOneBatch(Store, [&] {
        Store.WriteKeys(Key, {});
        std::vector<QString> pending{Key};
        while (!pending.empty()) {
            const QString path = std::move(pending.back());
            pending.pop_back();
            int typ = -1;
            QString data;
            if (Source.ReadRawData(path, typ, data))
                Store.WriteRawData(path, typ, data);
            for (const QString& line : Source.ReadAllAttributes(path)) {
                const qsizetype bar = line.indexOf(QLatin1Char('|'));
                // Each attribute line is split at its first "|" into name and value.
                Store.WriteAttribute(path, line.left(bar), line.mid(bar + 1));
            }
            const QStringList subKeys = Source.ReadKeys(path);
            // Children are pushed in reverse so that they are popped, and so written, in Source's
            // order.
            for (auto sub = subKeys.crbegin(); sub != subKeys.crend(); ++sub)
                pending.push_back(JoinKey(path, *sub));
        }
    });
}

template <class TStore>
void ExtractStoreTexte(TStore& Store, QStringList& KeyList, const QStringList& Sprachen) {
    struct TLevel {
        QString Key;
        QStringList SubKeys;
        qsizetype Next = 0;
    };
    InOneBatch(Store, [&] {
        KeyList.clear();
        std::vector<TLevel> levels;
        // Each level holds a key, its child names and the index of the next child, so the walk
        // resumes where it left off after a subtree.
        levels.push_back({QString(), Store.ReadKeys(QString())});
        while (!levels.empty()) {
            TLevel& level = levels.back();
            if (level.Next == level.SubKeys.size()) {
                levels.pop_back();
                continue;
            }
            const QString path = JoinKey(level.Key, level.SubKeys[level.Next++]);
            // Only keys not marked BLSP="ML" are descended into. The children of a marked key are
            // read as languages, not searched further.
            if (Store.ReadAttribute(path, QStringLiteral("BLSP")) != QLatin1String("ML")) {
                // push_back may reallocate levels, so level must not be used after this line;
                // continue fetches it again.
                levels.push_back({path, Store.ReadKeys(path)});  // invalidates level
                continue;
            }
            QString guid = Store.ReadAttribute(path, QStringLiteral("GUID"));
            if (guid.isEmpty()) {
                // A marked key without a GUID gets a new one written into Store, so this
                // extraction can change the store.
                guid = QUuid::createUuid().toString(QUuid::Id128).toUpper();
                Store.WriteAttribute(path, QStringLiteral("GUID"), guid);
            }
            // One line per language, e.g. "A\B:<guid>\tde\t<text>"; a missing language value gives
            // an empty text.
            for (const QString& language : Sprachen)
                KeyList << path + QLatin1Char(':') + guid + QLatin1Char('\t') + language + QLatin1Char('\t') +
                               Store.ReadString(JoinKey(path, language), QString());
        }
    });
}

// Explicit instantiations let the header declare the templates while their bodies stay in this
// file.
template void ReadStoreFont(TEtkConfigXML&, const QString&, TEtkFontData&);
template void WriteStoreFont(TEtkConfigXML&, const QString&, const TEtkFontData&);
template int ReadStoreRectCount(TEtkConfigXML&, const QString&);
template bool ReadStoreRect(TEtkConfigXML&, const QString&, std::vector<TEtkRect>&, int);
template void WriteStoreRect(TEtkConfigXML&, const QString&, const std::vector<TEtkRect>&, int);
template void AssignStoreData(TEtkConfigXML&, TEtkConfigXML&, const QString&);
template void ExtractStoreTexte(TEtkConfigXML&, QStringList&, const QStringList&);

template void ReadStoreFont(TEtkConfigXMLFast&, const QString&, TEtkFontData&);
template void WriteStoreFont(TEtkConfigXMLFast&, const QString&, const TEtkFontData&);
template int ReadStoreRectCount(TEtkConfigXMLFast&, const QString&);
template bool ReadStoreRect(TEtkConfigXMLFast&, const QString&, std::vector<TEtkRect>&, int);
template void WriteStoreRect(TEtkConfigXMLFast&, const QString&, const std::vector<TEtkRect>&, int);
template void AssignStoreData(TEtkConfigXMLFast&, TEtkConfigXMLFast&, const QString&);
template void ExtractStoreTexte(TEtkConfigXMLFast&, QStringList&, const QStringList&);
