/*
 * Routes configuration reads and writes to one of several XML stores: the main file is attached
 * under an empty key, further files under key prefixes, and StoreForKey picks the enabled store
 * with the longest prefix the key starts with. SetMainConfigFile must come first, since it drops
 * every attached store, and a routed call with no store to answer throws. StartCaching and
 * EndCaching open and close a batch in all attached stores together. File names are kept relative
 * to the answering file's folder. A per-user file is created from the project file's USER subtree
 * and later updated against it, after which the store answering USER re-reads its file.
 */
#include "config/EtkConfigNat.h"

#include <QDir>
#include <QRegularExpression>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "config/EtkConfig.h"
#include "config/EtkConfigFastDomXml.h"
#include "errors/_LanguageDLL.h"
#include "platform/FileLock.h"
#include "platform/FilePaths.h"
#include "platform/KnownFolders.h"
#include "util/Presenter.h"

// A store of one attached file; a disabled one takes no part in routing.
class TEtkConfigNatStore final : public TEtkConfigXMLFast {
public:
    using TEtkConfigXMLFast::TEtkConfigXMLFast;
    // Set by DisableFileForKey; StoreForKey skips a disabled store while the file stays attached
    // and can be enabled again.
    bool Disabled = false;
};

namespace {

// The message StoreForKey throws when no enabled store answers a key.
QString NoFileText() {
    return QStringLiteral("Programmfehler: Dem Konfigurationsobjekt wurde noch keine Konfigurationsdatei zugewiesen");
}

// The subtrees of the user file that UpdateUserCfg takes over from the project file, in this order.
constexpr const char* UserUpdateSubtrees[] = {"USER\\DeleteLocal",     "USER\\Bestellung",
                                              "USER\\BestellAdressen", "USER\\Update\\Download",
                                              "USER\\ShowItemsOnImage", "USER\\Preis"};

// Shortest text that reads back as the same double, always with ".", e.g. 0.1 gives "0.1".
QString FloatText(double Value) { return QString::number(Value, 'g', QLocale::FloatingPointShortest); }

// A decimal in "." or "," notation; Default for anything else (also for empty text).
double FloatFromText(QString Text, double Default) {
    // A comma becomes a point, so "1,5" reads as 1.5; a text with both, such as "1.234,5", becomes
    // "1.234.5" and gives Default.
    Text = Text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = Text.toDouble(&ok);
    return ok ? value : Default;
}

}  // namespace

TEtkConfigNat::TEtkConfigNat(QObject* AOwner) : QObject(AOwner) {}

// Deletes each attached store.
TEtkConfigNat::~TEtkConfigNat() { Clear(); }

// ---- routing and attached files ----

TEtkConfigNatStore& TEtkConfigNat::StoreForKey(const QString& Key) {
    // Example: the main store under "" and a user store under "USER"; "USER\Preis" starts with
    // both and the longer prefix picks the user store, while "DATABASE\X" matches only the main
    // one. On equal lengths the earlier store stays.
    TEtkConfigNatStore* best = nullptr;
    for (TEtkConfigNatStore* store : XMLList) {
        if (store->Disabled)
            continue;
        const QString& fileKey = store->FileKey();
        // An empty FileKey matches every key; the empty key itself is matched only by stores with
        // an empty FileKey, which is how calls with QString() reach the main file.
        if (!fileKey.isEmpty() && !Key.startsWith(fileKey))
            continue;
        if (!best || fileKey.size() > best->FileKey().size())
            best = store;
    }
    // Every candidate disabled is treated like no file at all: there is nothing to work on.
    if (!best)
        throw EEtkConfigError(NoFileText());
    return *best;
}

void TEtkConfigNat::Clear() {
    // Swapped out first, so XMLList is already empty while the stores are deleted.
    std::vector<TEtkConfigNatStore*> stores;
    stores.swap(XMLList);
    for (TEtkConfigNatStore* store : stores)
        delete store;
}

bool TEtkConfigNat::SetFileForKey(const QString& Key, const QString& FileName, bool DoNotHandleExceptions) {
    // The store is appended only after opening succeeded; on a std::exception it is deleted and
    // either the error goes on or false is returned.
    auto* store = new TEtkConfigNatStore(this);
    try {
        store->SetFileKey(Key);
        OpenStore(*store, FileName);
    } catch (const std::exception&) {
        delete store;
        if (DoNotHandleExceptions)
            throw;
        return false;
    }
    // A second store under an existing key goes behind the first, and ties in StoreForKey keep the
    // first for routing.
    XMLList.push_back(store);
    return true;
}

bool TEtkConfigNat::SetMainConfigFile(const QString& FileName, bool DoNotHandleExceptions) {
    // A name with '?' is rejected before anything is dropped, so the old files stay attached.
    if (FileName.contains(QLatin1Char('?')))
        throw EEtkConfigError(Translate(QStringLiteral("!!Ungültiger Dateiname übergeben")));
    // Every attached store goes, not only the main one: files attached with SetFileForKey must be
    // attached again afterwards.
    Clear();
    FMainConfigFile.clear();
    // An empty name leaves no file at all and returns false; routed calls then throw.
    if (FileName.isEmpty())
        return false;
    const bool attached = SetFileForKey(QString(), FileName, DoNotHandleExceptions);
    if (attached)
        FMainConfigFile = FileName;
    return attached;
}

void TEtkConfigNat::OpenStore(TEtkConfigXMLFast& Store, const QString& File) {
    // The wait handler is handed over before the file name, so it is in place whatever SetFileName
    // does with the file.
    Store.SetOnWaitForFile(FOnWaitForFile);
    Store.SetFileName(File);
}

// Own must outlive the returned reference, which is either an attached store or Own itself, opened
// here on File.
TEtkConfigXMLFast& TEtkConfigNat::SourceStore(const QString& File, TEtkConfigXMLFast& Own) {
    // A store inside a batch may hold changes the file does not have yet: the file is what counts.
    for (TEtkConfigNatStore* store : XMLList)
        if (store->FileName() == File && !store->Caching()) {
            store->ReadXMLFile();  // parses again only when the file changed
            return *store;
        }
    OpenStore(Own, File);
    return Own;
}

// Kept for stores attached later and passed to those already attached.
void TEtkConfigNat::SetOnWaitForFile(TWaitForFileEvent Value) {
    FOnWaitForFile = std::move(Value);
    for (TEtkConfigNatStore* store : XMLList)
        store->SetOnWaitForFile(FOnWaitForFile);
}

// Throws like any routed call when no store answers.
QString TEtkConfigNat::GetFileForKey(const QString& Key) { return StoreForKey(Key).FileName(); }

// Matches the FileKey exactly, not as a prefix, and sets each store under it; false when none has
// that key.
bool TEtkConfigNat::DisableFileForKey(const QString& Key, bool Disable) {
    bool found = false;
    for (TEtkConfigNatStore* store : XMLList)
        if (store->FileKey() == Key) {
            store->Disabled = Disable;
            found = true;
        }
    return found;
}

// The empty key reaches only the main store; the same holds for WriteVersion, ReadVersion,
// ExtractTexte and IsConfigReadonly.
void TEtkConfigNat::RefreshDom() { StoreForKey(QString()).RefreshDom(); }

void TEtkConfigNat::StartCaching() {
    // All or none: a store that cannot start leaves no other inside a batch nobody ends.
    size_t started = 0;
    try {
        // started counts the stores whose StartCaching returned, so the unwinding ends exactly
        // those, last first.
        for (; started < XMLList.size(); ++started)
            XMLList[started]->StartCaching();
    } catch (...) {
        while (started > 0) {
            try {
                XMLList[--started]->EndCaching();
            } catch (...) {  // the start's error is the one to report
            }
        }
        throw;
    }
}

void TEtkConfigNat::EndCaching() {
    // A store that failed to write must not leave the others inside their batch.
    std::exception_ptr first;
    // Each store gets its EndCaching even after an earlier one threw; the first error is rethrown
    // once all are done.
    for (TEtkConfigNatStore* store : XMLList) {
        try {
            store->EndCaching();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// This and SetDllUTF8Mode always throw, whatever is passed.
void TEtkConfigNat::SetDllCallBackFunction(TDllCallBackFunction) {
    throw EEtkConfigError(QStringLiteral("Funktion: SetDllCallBackFunction kann in Exe nicht verwendet werden"));
}

void TEtkConfigNat::SetDllUTF8Mode(bool) {
    throw EEtkConfigError(QStringLiteral("Funktion: SetDllUTF8Mode kann in Exe nicht verwendet werden"));
}

// ---- values, passed to the store that answers the key ----

bool TEtkConfigNat::ReadRawData(const QString& Key, int& Typ, QString& Data) {
    // Each of the following passes its own key to StoreForKey, so neighbouring keys may go to
    // different files, and each throws when no store answers.
    return StoreForKey(Key).ReadRawData(Key, Typ, Data);
}

QString TEtkConfigNat::ReadString(const QString& Key, const QString& Default) {
    return StoreForKey(Key).ReadString(Key, Default);
}

QStringList TEtkConfigNat::ReadStrings(const QString& Key) { return StoreForKey(Key).ReadStrings(Key); }

void TEtkConfigNat::WriteString(const QString& Key, const QString& Value) { StoreForKey(Key).WriteString(Key, Value); }

void TEtkConfigNat::WriteBool(const QString& Key, bool Value) { StoreForKey(Key).WriteBool(Key, Value); }

bool TEtkConfigNat::ReadBool(const QString& Key, bool Default) { return StoreForKey(Key).ReadBool(Key, Default); }

void TEtkConfigNat::WriteStrings(const QString& Key, const QStringList& Values) {
    StoreForKey(Key).WriteStrings(Key, Values);
}

void TEtkConfigNat::WriteKeys(const QString& Key, const QStringList& SubKeys) {
    StoreForKey(Key).WriteKeys(Key, SubKeys);
}

void TEtkConfigNat::RenameKey(const QString& Key, const QString& NewKey) { StoreForKey(Key).RenameKey(Key, NewKey); }

// Writing an empty subkey list is how subkeys are deleted; routed like WriteKeys.
void TEtkConfigNat::DeleteSubKeys(const QString& Key) { WriteKeys(Key, {}); }

void TEtkConfigNat::DeleteKey(const QString& Key) { StoreForKey(Key).DeleteKey(Key); }

void TEtkConfigNat::DeleteAttribute(const QString& Key, const QString& AttName) {
    StoreForKey(Key).DeleteAttribute(Key, AttName);
}

void TEtkConfigNat::DeleteValue(const QString& Key) { StoreForKey(Key).DeleteValue(Key); }

QStringList TEtkConfigNat::ReadKeys(const QString& Key) { return StoreForKey(Key).ReadKeys(Key); }

QStringList TEtkConfigNat::ReadAllKeys(const QString& Key) { return StoreForKey(Key).ReadAllKeys(Key); }

int TEtkConfigNat::ReadInteger(const QString& Key, int Default) { return StoreForKey(Key).ReadInteger(Key, Default); }

void TEtkConfigNat::WriteInteger(const QString& Key, int Value) { StoreForKey(Key).WriteInteger(Key, Value); }

double TEtkConfigNat::ReadFloat(const QString& Key, double Default) {
    // The default goes in as text, so a missing key and a text that does not parse both give
    // Default.
    return FloatFromText(ReadString(Key, FloatText(Default)), Default);
}

// Stored as text in "." notation through WriteString.
void TEtkConfigNat::WriteFloat(const QString& Key, double Value) { WriteString(Key, FloatText(Value)); }

void TEtkConfigNat::WriteRawData(const QString& Key, int Typ, const QString& Data) {
    StoreForKey(Key).WriteRawData(Key, Typ, Data);
}

bool TEtkConfigNat::KeyExists(const QString& Key) { return StoreForKey(Key).KeyExists(Key); }

bool TEtkConfigNat::ElementsInKeyHasAttribut(const QString& Key, const QString& AttName, const QString& AttValue) {
    return StoreForKey(Key).ElementsInKeyHasAttribut(Key, AttName, AttValue);
}

QStringList TEtkConfigNat::ReadAllAttributes(const QString& Key) { return StoreForKey(Key).ReadAllAttributes(Key); }

QString TEtkConfigNat::ReadAttribute(const QString& Key, const QString& AttName) {
    return StoreForKey(Key).ReadAttribute(Key, AttName);
}

void TEtkConfigNat::WriteAttribute(const QString& Key, const QString& AttName, const QString& Value) {
    StoreForKey(Key).WriteAttribute(Key, AttName, Value);
}

int TEtkConfigNat::ReadAttributeInt(const QString& Key, const QString& AttName, int Default) {
    return StoreForKey(Key).ReadAttributeInt(Key, AttName, Default);
}

void TEtkConfigNat::WriteAttributeInt(const QString& Key, const QString& AttName, int Value) {
    // Written as decimal text through WriteAttribute and read back by the store's
    // ReadAttributeInt.
    WriteAttribute(Key, AttName, QString::number(Value));
}

bool TEtkConfigNat::ReadAttributeBool(const QString& Key, const QString& AttName, bool Default) {
    return StoreForKey(Key).ReadAttributeBool(Key, AttName, Default);
}

void TEtkConfigNat::WriteAttributeBool(const QString& Key, const QString& AttName, bool Value) {
    // Written as "1" or "0".
    WriteAttribute(Key, AttName, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TEtkConfigNat::ReadAttributeFloat(const QString& Key, const QString& AttName, double Default) {
    // An absent attribute reads as empty text, which FloatFromText turns into Default.
    return FloatFromText(ReadAttribute(Key, AttName), Default);
}

void TEtkConfigNat::WriteAttributeFloat(const QString& Key, const QString& AttName, double Value) {
    WriteAttribute(Key, AttName, FloatText(Value));
}

void TEtkConfigNat::WriteVersion(double Value) { StoreForKey(QString()).WriteVersion(Value); }

double TEtkConfigNat::ReadVersion() { return StoreForKey(QString()).ReadVersion(); }

void TEtkConfigNat::ExtractTexte(QStringList& KeyList, const QStringList* Sprachen) {
    QStringList lines;
    // A null Sprachen means all 43 codes of the language table; the lines found are appended to
    // KeyList, whose earlier entries stay.
    StoreForKey(QString()).ExtractTexte(lines, Sprachen ? *Sprachen : TEtkConfig::GetAllSprachKrz());
    KeyList += lines;
}

// ---- file names, fonts and rectangles ----

QString TEtkConfigNat::FolderForKey(const QString& Key) {
    // A root folder set for file names overrides the folder of the answering file.
    if (!FRootDirectoryForWriteFileName.isEmpty())
        return WithoutTrailingSeparators(FRootDirectoryForWriteFileName);
    const QString file = GetFileForKey(Key);
    // Example: "/home/a/cfg.xml" gives "/home/a". A file name without "/" gives no folder, and
    // names then stay as they are.
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return WithoutTrailingSeparators(file.left(slash + 1));
}

// A root folder is the folder itself in both directions, with or without a trailing "/", so that
// every name written relative reads back as the same absolute name.
QString TEtkConfigNat::MakeAbsolutePath(const QString& Key, const QString& Value) {
    // Empty and absolute names pass unchanged.
    if (Value.isEmpty() || Platform::IsAbsolutePath(Value))
        return Value;
    // FromConfigPath turns the stored form into a local path before it is joined: "x.png" under
    // "/home/a" gives "/home/a/x.png".
    const QString relative = Platform::FromConfigPath(Value);
    const QString folder = FolderForKey(Key);
    if (folder.isEmpty())
        return relative;
    // The root "/" takes no second slash, so the result does not begin with "//".
    return folder == QLatin1String("/") ? folder + relative : folder + QLatin1Char('/') + relative;
}

// Linux file names are case-sensitive: only a name below the folder spelled exactly as the folder is
// stored relative; a case-insensitive match would store a name that reads back as another file.
QString TEtkConfigNat::MakeRelativePath(const QString& Key, const QString& Value) {
    const QString folder = FolderForKey(Key);
    if (folder.isEmpty())
        return Value;
    // Example with folder "/home/a": "/home/a/b/x.png" has rest "b/x.png", which ToConfigPath
    // stores; "/home/A/x.png" and "/data/x.png" are written absolute.
    const QString prefix = folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
    if (!Value.startsWith(prefix))
        return Value;
    const QString rest = Value.mid(prefix.size());
    // The folder itself or a doubled "/" after it would not read back as Value.
    if (rest.isEmpty() || rest.startsWith(QLatin1Char('/')))
        return Value;
    return Platform::ToConfigPath(rest);
}

QString TEtkConfigNat::ReadFileName(const QString& Key, const QString& Default) {
    const QString value = ReadString(Key, Default);
    // An empty value is returned as is, so no folder is put in front of it.
    return value.isEmpty() ? value : MakeAbsolutePath(Key, value);
}

QStringList TEtkConfigNat::ReadFileNames(const QString& Key) {
    // Each name goes through MakeAbsolutePath, which leaves empty entries empty.
    QStringList names = ReadStrings(Key);
    for (QString& name : names)
        name = MakeAbsolutePath(Key, name);
    return names;
}

void TEtkConfigNat::WriteFileName(const QString& Key, const QString& Value) {
    // The inverse of ReadFileName: only a name that MakeAbsolutePath would rebuild is stored
    // relative.
    WriteString(Key, MakeRelativePath(Key, Value));
}

void TEtkConfigNat::WriteFileNames(const QString& Key, const QStringList& Values) {
    QStringList names = Values;
    for (QString& name : names)
        name = MakeRelativePath(Key, name);
    WriteStrings(Key, names);
}

void TEtkConfigNat::ReadFont(const QString& Key, TEtkFontData& Font, const TEtkFontData* Default) {
    // Without a Default, Arial 8 in clBlack with CharSet 1 stands in for every part missing from
    // the configuration.
    TEtkFontData font;
    if (Default) {
        font = *Default;
    } else {
        font.CharSet = 1;
        font.Color = QStringLiteral("clBlack");
        font.Name = QStringLiteral("Arial");
        font.Pitch = 0;
        font.Size = 8;
        font.Style = 0;
    }
    // Each part is routed by itself: a part may live in another file than its neighbours.
    const QString base = Key + QLatin1String("\\TFont\\");
    font.CharSet = ReadInteger(base + QLatin1String("CharSet"), font.CharSet);
    font.Color = ReadString(base + QLatin1String("Color"), font.Color);
    font.Name = ReadString(base + QLatin1String("Name"), font.Name);
    font.Pitch = ReadInteger(base + QLatin1String("Pitch"), font.Pitch);
    font.Size = ReadInteger(base + QLatin1String("Size"), font.Size);
    // Only the low four bits of the stored style are kept: a stored 19 reads as 3.
    font.Style = ReadInteger(base + QLatin1String("Style"), font.Style) & 0xF;
    // Font changes only once every part is read, so a throwing read leaves it as it was.
    Font = font;
}

void TEtkConfigNat::WriteFont(const QString& Key, const TEtkFontData& Font) {
    const QString base = Key + QLatin1String("\\TFont\\");
    // All six parts in one batch.
    InOneBatch(*this, [&] {
        WriteInteger(base + QLatin1String("CharSet"), Font.CharSet);
        WriteString(base + QLatin1String("Color"), Font.Color);
        WriteString(base + QLatin1String("Name"), Font.Name);
        WriteInteger(base + QLatin1String("Pitch"), Font.Pitch);
        WriteInteger(base + QLatin1String("Size"), Font.Size);
        WriteInteger(base + QLatin1String("Style"), Font.Style);
    });
}

void TEtkConfigNat::ReadRect(const QString& Key, TEtkRect& Rect) {
    // The count and the rectangles come from the one store that answers Key.
    TEtkConfigNatStore& store = StoreForKey(Key);
    const int last = store.ReadRectCount(Key);  // the last index; -1 when none is stored
    // A count beyond the stored rectangles is a broken list; it must not size the buffer (a count
    // of two thousand million would ask for 32 GB).
    if (last < 0 || last >= store.ReadKeys(Key + QLatin1String("\\Rect")).size())
        return;
    std::vector<TEtkRect> rects(static_cast<size_t>(last) + 1);
    // Only the first rectangle is returned; Rect is left unchanged when none is stored or the
    // store's read fails.
    if (store.ReadRect(Key, rects, last))
        Rect = rects.front();
}

void TEtkConfigNat::WriteRect(const QString& Key, const TEtkRect& Rect) {
    // A single rectangle at index 0, which ReadRect reads back.
    StoreForKey(Key).WriteRect(Key, std::vector<TEtkRect>{Rect}, 0);
}

// ---- read-only test ----

bool TEtkConfigNat::IsConfigReadonly(bool MitMeldung, bool) {
    // No file attached gives not read-only and no message, instead of the throw of StoreForKey.
    if (XMLList.empty())
        return false;
    // Only the main file decides; files attached under other keys are not checked.
    const bool readOnly = StoreForKey(QString()).isXMLReadonly();
    if (readOnly && MitMeldung)
        PresentMessage(TPresenterKind::pkWarning,
                       Translate(QStringLiteral("!!Die Projekt-Konfigurationsdatei ist schreibgeschützt!")) +
                           QLatin1String("\r\n") + Translate(QStringLiteral("!!Es sind keine Änderungen möglich.")));
    return readOnly;
}

// ---- copy and compare with another configuration ----

// Both walk the keys with a stack of their own: the depth of a tree is the file's.
void TEtkConfigNat::CopyFrom(IEtkConfigNat& Source, const QString& Key) {
    // Subkeys are pushed in reverse, so they come off the stack in their listed order and keys are
    // visited parent first, as a recursive walk would.
    std::vector<QString> pending{Key};
    while (!pending.empty()) {
        const QString key = std::move(pending.back());
        pending.pop_back();
        int typ = -1;
        QString data;
        // Raw data is written only when the source reports some for this key.
        if (Source.ReadRawData(key, typ, data))
            WriteRawData(key, typ, data);
        for (const QString& line : Source.ReadAllAttributes(key)) {
            // Attributes arrive as "name|value"; a line without "|" becomes the whole line as name
            // with an empty value.
            const qsizetype bar = line.indexOf(QLatin1Char('|'));
            WriteAttribute(key, line.left(bar), bar < 0 ? QString() : line.mid(bar + 1));
        }
        const QStringList subKeys = Source.ReadKeys(key);
        for (auto sub = subKeys.crbegin(); sub != subKeys.crend(); ++sub)
            pending.push_back(JoinKey(key, *sub));
    }
}

void TEtkConfigNat::AssignData(IEtkConfigNat& Source, const QString& Key) {
    InOneBatch(*this, [&] {
        // Old subkeys of Key go first, so the result mirrors Source below Key instead of mixing
        // both.
        DeleteSubKeys(Key);
        CopyFrom(Source, Key);
    });
}

bool TEtkConfigNat::IsEqual(IEtkConfigNat& Source, const QString& Key) {
    std::vector<QString> pending{Key};
    while (!pending.empty()) {
        const QString key = std::move(pending.back());
        pending.pop_back();
        int typ = -1;
        QString mine;
        QString theirs;
        ReadRawData(key, typ, mine);
        // Both reads share typ; only the data texts are compared.
        Source.ReadRawData(key, typ, theirs);
        // Attribute lists must be equal including their order.
        if (mine != theirs || ReadAllAttributes(key) != Source.ReadAllAttributes(key))
            return false;
        const QStringList subKeys = ReadKeys(key);
        // Subkey lists must match in names and order; the walk stops at the first difference.
        if (subKeys != Source.ReadKeys(key))
            return false;
        for (auto sub = subKeys.crbegin(); sub != subKeys.crend(); ++sub)
            pending.push_back(JoinKey(key, *sub));
    }
    return true;
}

// ---- the user file ----

QString TEtkConfigNat::UserCfgFile() {
    const QString folder = GetNVKUserPath();
    // Creates the folder on every call, so asking only for the name also creates it.
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + UserCfgFileName();
}

// Only a missing user file is created, so nothing the user had can be overwritten; a project file
// that does not exist is not opened, as opening would create an empty one.
QString TEtkConfigNat::MakeUserCfg(const QString& ActKonfigFile, bool WithUpdate) {
    const QString userFile = UserCfgFile();
    // FNewUserCfg ends true only when this call created the file.
    FNewUserCfg = false;
    if (!WithUpdate || Platform::FileExists(userFile) || !Platform::FileExists(ActKonfigFile))
        return userFile;
    TEtkConfigXMLFast ownMainStore;
    // An attached store is used when one holds the project file outside a batch, else ownMainStore
    // opened on it.
    TEtkConfigXMLFast& mainStore = SourceStore(ActKonfigFile, ownMainStore);
    TEtkConfigXMLFast userStore;
    OpenStore(userStore, userFile);
    InOneBatch(userStore, [&] {
        // The whole USER subtree is copied, then its UserSettings removed, in one batch of the
        // user file.
        userStore.AssignData(mainStore, QStringLiteral("USER"));
        userStore.DeleteKey(QStringLiteral("USER\\UserSettings"));
    });
    FNewUserCfg = true;
    return userFile;
}

void TEtkConfigNat::CopySnrFilters(TEtkConfigXMLFast& Main, TEtkConfigXMLFast& User) {
    // The count is the Count attribute of DATABASE\SNRFilter in the project file; 0 when absent,
    // and then no filter is copied.
    const int count = Main.ReadAttributeInt(QStringLiteral("DATABASE\\SNRFilter"), QStringLiteral("Count"), 0);
    InOneBatch(User, [&] {
        for (int i = 0; i < count; ++i) {
            const QString prefix = QStringLiteral("USER\\SNRFilter\\Filter") + QString::number(i) + QLatin1Char('\\');
            const auto copyBool = [&](const QString& Name) {
                const bool value = Main.ReadBool(prefix + Name, false);
                User.WriteBool(prefix + Name, value);
                return value;
            };
            const auto copyList = [&](const QString& Name) {
                User.WriteStrings(prefix + Name, Main.ReadStrings(prefix + Name));
            };
            // FilterAktiv and FilterValue are copied only for a filter whose FilterHidden is set
            // in the project file; a missing FilterHidden reads false and is written as false.
            if (copyBool(QStringLiteral("FilterHidden"))) {
                copyBool(QStringLiteral("FilterAktiv"));
                copyList(QStringLiteral("FilterValue"));
            }
            // The pre and lookup values are copied for each filter.
            copyList(QStringLiteral("FilterPreValues"));
            copyList(QStringLiteral("FilterLookupValues"));
        }
    });
}

namespace {

// Runs Update and then lets Reread re-read the attached user file, also when Update fails (an error
// of the re-read then gives way to Update's).
template <class TResult>
TResult UpdateThenReread(const std::function<TResult()>& Update, const std::function<void()>& Reread) {
    // TResult must be default-constructible.
    TResult result{};
    try {
        result = Update();
    } catch (...) {
        try {
            Reread();
        } catch (...) {  // the update's error is the one to report
        }
        throw;
    }
    // On success Reread runs after Update, and an error of it is thrown.
    Reread();
    return result;
}

}  // namespace

// A read-only user file is left alone and reported as not updated: its store would only change
// its tree in memory.
bool TEtkConfigNat::CompareAndUpdateUserCfg(const QString& ActKonfigFile) {
    // Returns whether the project file had USER keys the user file lacked; false when either file
    // is missing or the user file is read-only.
    const QString userFile = UserCfgFile();
    return UpdateThenReread<bool>(
        [&] {
            // Nothing is added unless both files exist; the re-read still runs.
            if (!Platform::FileExists(userFile) || !Platform::FileExists(ActKonfigFile))
                return false;
            TEtkConfigXMLFast ownMainStore;
            TEtkConfigXMLFast& mainStore = SourceStore(ActKonfigFile, ownMainStore);
            TEtkConfigXMLFast userStore;
            OpenStore(userStore, userFile);
            if (userStore.isXMLReadonly())
                return false;
            return InOneBatch(userStore, [&] {
                bool added = false;
                // Keys below USER in each file; a key of the project file the user file lacks is
                // copied with its subtree.
                const QStringList userKeys = userStore.ReadAllKeys(QStringLiteral("USER"));
                QString copied;  // the last subtree copied: its descendants came with it
                for (const QString& key : mainStore.ReadAllKeys(QStringLiteral("USER"))) {
                    if (userKeys.contains(key))
                        continue;
                    added = true;
                    // A descendant of the subtree just copied came along with it and is not copied
                    // again, but still counts as added.
                    if (!copied.isEmpty() && key.startsWith(copied + QLatin1Char('\\')))
                        continue;
                    userStore.AssignData(mainStore, JoinKey(QStringLiteral("USER"), key));
                    copied = key;
                }
                // The filters are copied even when no key was missing, and do not change the
                // result.
                CopySnrFilters(mainStore, userStore);
                return added;
            });
        },
        [this] { StoreForKey(QStringLiteral("USER")).ReadXMLFile(); });
}

// A subtree the project file does not have is kept as the user has it: replacing it by nothing would
// only lose the user's settings.
QString TEtkConfigNat::UpdateUserCfg() {
    const QString userFile = UserCfgFile();
    // Uses the file given to SetMainConfigFile, not a parameter.
    const QString mainFile = FMainConfigFile;
    return UpdateThenReread<QString>(
        [&] {
            if (!Platform::FileExists(userFile) || !Platform::FileExists(mainFile))
                return userFile;
            TEtkConfigXMLFast ownMainStore;
            TEtkConfigXMLFast& mainStore = SourceStore(mainFile, ownMainStore);
            TEtkConfigXMLFast userStore;
            OpenStore(userStore, userFile);
            if (userStore.isXMLReadonly())
                return userFile;
            InOneBatch(userStore, [&] {
                // Each listed subtree present in the project file replaces the user's copy, since
                // AssignData deletes its subkeys first.
                for (const char* name : UserUpdateSubtrees) {
                    const QString key = QString::fromLatin1(name);
                    if (mainStore.KeyExists(key))
                        userStore.AssignData(mainStore, key);
                }
                CopySnrFilters(mainStore, userStore);
            });
            return userFile;
        },
        [this] { StoreForKey(QStringLiteral("USER")).ReadXMLFile(); });
}

// Only tells whether the user file exists; UserCfgFile creates its folder on the way.
bool TEtkConfigNat::UpdateUserOrderAddresses() { return Platform::FileExists(UserCfgFile()); }

// ---- folders ----

TLocalFilesLocationType TEtkConfigNat::GetUsePersonalFromRegistry() {
    // Only the exact text MyDocuments chooses the documents folder; anything else, also no
    // setting, gives application data.
    return ReadString(QStringLiteral("VIEWER\\LOCALFILESLOCATIONTYPE"), QStringLiteral("APPDATA")) ==
                   QLatin1String("MyDocuments")
               ? TLocalFilesLocationType::lfMyDocuments
               : TLocalFilesLocationType::lfAppData;
}

// Both enumerations number the two places alike.
QString TEtkConfigNat::PersonalFolder(TLocalFilesLocationType LocationType, const QString& Fallback) {
    return Platform::PersonalFolder(static_cast<Platform::TPersonalFolderType>(LocationType), Fallback);
}

QString TEtkConfigNat::GetUserPath() {
    return WithoutTrailingSeparators(PersonalFolder(GetUsePersonalFromRegistry(), Platform::DocumentsFolder()));
}

QString TEtkConfigNat::GetNVKUserPath() {
    // Example: "%AppData%\X\Y" loses the placeholder and becomes "/X/Y" below the personal folder;
    // "D:\X" loses its drive and becomes "/X".
    QString sub = ReadString(QStringLiteral("INSTALL\\INSTDIR"), QStringLiteral("Brenlow"));
    for (const char* name : {"appdata", "localappdata", "programdata", "programfiles"})
        sub.remove(QLatin1Char('%') + QLatin1String(name) + QLatin1Char('%'), Qt::CaseInsensitive);
    // A doubled backslash, as left where a placeholder was removed, becomes one.
    sub.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    // A drive letter and its colon are cut off, so only the path below them remains.
    if (sub.size() >= 2 && sub.at(1) == QLatin1Char(':'))
        sub.remove(0, 2);
    if (!sub.isEmpty() && !sub.startsWith(QLatin1Char('\\')))
        sub.prepend(QLatin1Char('\\'));
    sub.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString folder = WithoutTrailingSeparators(PersonalFolder(GetUsePersonalFromRegistry(), Platform::DocumentsFolder()));
    // A root personal folder becomes empty so the join does not start with "//".
    if (folder == QLatin1String("/"))
        folder.clear();
    QString path = folder + sub;
    static const QRegularExpression doubledSlashes(QStringLiteral("/{2,}"));
    path.replace(doubledSlashes, QStringLiteral("/"));
    // An empty result stands for the root.
    return path.isEmpty() ? QStringLiteral("/") : WithoutTrailingSeparators(path);
}

// ---- plug-in names ----

int TEtkConfigNat::GetPluginSecCount() {
    // The Count attribute of Security\Plugin, 0 when absent.
    return ReadAttributeInt(QStringLiteral("Security\\Plugin"), QStringLiteral("Count"), 0);
}

void TEtkConfigNat::ReadPluginSecNames(QStringList& List) {
    const int count = GetPluginSecCount();
    // Names are numbered from 1 to the count and appended to List; a missing name adds an empty
    // entry.
    for (int n = 1; n <= count; ++n)
        List << ReadString(QStringLiteral("Security\\Plugin\\Plug") + QString::number(n) + QLatin1String("\\PluginName"),
                           QString());
}
