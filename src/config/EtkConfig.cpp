/*
 * Wraps a native configuration store (reached through Nat()) and forwards each key operation to
 * it, sending a key to a per-variant copy under "Variants\<name>\<key>" when a read or write
 * variant name is set. A read uses the variant copy only if that copy carries Valid="true";
 * otherwise it falls back to the base key. A write marks the copy valid first. On top of this it
 * adds accessors for paths, database settings, prices, icons and the format version, and it caches
 * the local folder and the database version until DropCaches or InvalidateCache clears them. A
 * locker, created once a main file has attached, reports and presents the project-file lock.
 */
#include "config/EtkConfig.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "config/BL.Config.Locker.h"
#include "errors/_LanguageDLL.h"
#include "platform/KnownFolders.h"
#include "util/DisplayServices.h"
#include "util/Presenter.h"

namespace {

// The name of the container that holds every variant, and the attribute name and value that mark a
// variant's copy of a key as in use.
QString VariantsKey() { return QStringLiteral("Variants"); }
QString ValidAttribute() { return QStringLiteral("Valid"); }
QString ValidValue() { return QStringLiteral("true"); }
QString H2Database() { return QStringLiteral("H2Database"); }
// The format version this program writes. VersionsCheck offers to convert files below it and
// rejects files above it, with the tolerance on both comparisons.
constexpr double CurrentFormatVersion = 1.1;
constexpr double VersionTolerance = 1e-9;  // versions are read back from decimal text

// Builds "Variants\<ConfigName>\<Key>". For example, ConfigName "A" and Key "VIEWER\Icon" give
// "Variants\A\VIEWER\Icon". The reserve adds 2 for the two separators.
QString VariantKey(const QString& ConfigName, const QString& Key) {
    QString variantKey;
    variantKey.reserve(VariantsKey().size() + ConfigName.size() + Key.size() + 2);
    variantKey.append(VariantsKey()).append(QLatin1Char('\\')).append(ConfigName).append(QLatin1Char('\\')).append(Key);
    return variantKey;
}

// Every "%s" in the translated text is replaced with the lock holder's user text.
void ShowLockedBy(const TLockInfo& LockInfo) {
    PresentMessage(TPresenterKind::pkWarning, Translate(QStringLiteral("!!Die Projekt-Konfiguration ist durch %s gesperrt"))
                                                  .replace(QLatin1String("%s"), LockInfo.UserText()));
}

// Takes the list by value and returns a sorted copy, so callers can compare lists regardless of
// order without changing their own.
QStringList Sorted(QStringList List) {
    List.sort();
    return List;
}

}  // namespace


TEtkConfig::TEtkConfig(QObject* AOwner) : QObject(AOwner), FRegistryRootKey(DefaultRegistryRootKey()) {}

// The native object is a child QObject and goes with this one; the locker stops its watcher.
TEtkConfig::~TEtkConfig() = default;

// Dereferences FEtkConfigNat without a test, so every forwarding method below depends on the
// native object having been set.
IEtkConfigNat& TEtkConfig::Nat() { return *FEtkConfigNat; }

// ---- Variant mapping ---------------------------------------------------------------------------------

bool TEtkConfig::IsVariantKey(const QString& Key) {
    // Every key outside "USER" depends on the variant. Under "USER" only the order-address,
    // database-language and documentation-language sub-trees do. For example, "VIEWER\Icon" gives
    // true and "USER\Preis\aktwkz" gives false.
    return !Key.startsWith(QLatin1String("USER")) || Key.startsWith(QLatin1String("USER\\BestellAdressen")) ||
           Key.startsWith(QLatin1String("USER\\DataBaseSprache")) ||
           Key.startsWith(QLatin1String("USER\\DokuSprache"));
}

// The empty key (the root with the file's own attributes) is never redirected: its variant copy
// would be a key ending with a separator, which no store accepts.
QString TEtkConfig::MapReadKey(const QString& Key) {
    // Without a read variant, for the empty key, or for a non-variant key, the key passes through
    // unchanged.
    if (FMultiConfigNameRead.isEmpty() || Key.isEmpty() || !IsVariantKey(Key))
        return Key;
    const QString variantKey = VariantKey(FMultiConfigNameRead, Key);
    // A variant that never wrote this key has no valid copy, so the base value is read and the
    // variant inherits it.
    return Nat().ElementsInKeyHasAttribut(variantKey, ValidAttribute(), ValidValue()) ? variantKey : Key;
}

QString TEtkConfig::MapWriteKey(const QString& Key) {
    // Same pass-through cases as MapReadKey, keyed on the write variant name instead.
    if (FMultiConfigNameWrite.isEmpty() || Key.isEmpty() || !IsVariantKey(Key))
        return Key;
    const QString variantKey = VariantKey(FMultiConfigNameWrite, Key);
    // Marks the copy valid before the caller writes it, so later reads under the same variant name
    // switch to the copy. The mapped key is returned even when it was already valid.
    if (!Nat().ElementsInKeyHasAttribut(variantKey, ValidAttribute(), ValidValue()))
        SetMultiConfigPathValid(Key, FMultiConfigNameWrite);
    return variantKey;
}

bool TEtkConfig::IsValidMultiConfigPath(const QString& Key, const QString& ConfigName) {
    // Bare "USER" is rejected with an exception before any lookup. For an empty ConfigName the
    // answer is false and the store is not asked.
    if (Key == QLatin1String("USER"))
        throw EEtkConfigAssertion(
            QStringLiteral("Userkey darf alleine nicht als Basiskey für Mulikonfig verwendet werden (EtkConfig)"));
    return !ConfigName.isEmpty() &&
           Nat().ElementsInKeyHasAttribut(VariantKey(ConfigName, Key), ValidAttribute(), ValidValue());
}

void TEtkConfig::SetMultiConfigPathValid(const QString& Key, const QString& ConfigName) {
    // An empty ConfigName writes nothing.
    if (!ConfigName.isEmpty())
        Nat().WriteAttribute(VariantKey(ConfigName, Key), ValidAttribute(), ValidValue());
}

// ---- The configuration interface ---------------------------------------------------------------------

void TEtkConfig::Clear() { Nat().Clear(); }
void TEtkConfig::RefreshDom() { Nat().RefreshDom(); }
void TEtkConfig::StartCaching() { Nat().StartCaching(); }
void TEtkConfig::EndCaching() { Nat().EndCaching(); }

// The new magic number is a fresh UUID as 32 upper-case hex digits without braces or dashes.
// Setting the database version to 0 makes GetDataBaseVersion read it again, and the viewer
// language is cleared as well.
void TEtkConfig::InvalidateCache() {
    Nat().SetCacheMagicNumber(QUuid::createUuid().toString(QUuid::Id128).toUpper());
    FDataBaseVersion = 0;
    FActViewerSprache.clear();
}

QString TEtkConfig::GetCacheMagicNumber() { return Nat().GetCacheMagicNumber(); }
void TEtkConfig::SetCacheMagicNumber(const QString& Value) { Nat().SetCacheMagicNumber(Value); }
QString TEtkConfig::GetExeCacheMagicNumber() { return Nat().GetExeCacheMagicNumber(); }
void TEtkConfig::SetDllCallBackFunction(TDllCallBackFunction CallBack) { Nat().SetDllCallBackFunction(std::move(CallBack)); }
void TEtkConfig::SetDllUTF8Mode(bool Value) { Nat().SetDllUTF8Mode(Value); }
void TEtkConfig::SetRootDirectoryForWriteFileName(const QString& RootDirectory) {
    Nat().SetRootDirectoryForWriteFileName(RootDirectory);
}
QString TEtkConfig::GetRootDirectoryForWriteFileName() { return Nat().GetRootDirectoryForWriteFileName(); }

// The forwarders below pass keys through MapReadKey for reads and MapWriteKey for writes and
// deletes. With a write variant set, a delete therefore acts on the variant's copy and leaves the
// base key as it is.
QString TEtkConfig::ReadFileName(const QString& Key, const QString& Default) {
    return Nat().ReadFileName(MapReadKey(Key), Default);
}
QStringList TEtkConfig::ReadFileNames(const QString& Key) { return Nat().ReadFileNames(MapReadKey(Key)); }
void TEtkConfig::WriteFileName(const QString& Key, const QString& Value) { Nat().WriteFileName(MapWriteKey(Key), Value); }
void TEtkConfig::WriteFileNames(const QString& Key, const QStringList& Values) {
    Nat().WriteFileNames(MapWriteKey(Key), Values);
}
bool TEtkConfig::ReadRawData(const QString& Key, int& Typ, QString& Data) {
    return Nat().ReadRawData(MapReadKey(Key), Typ, Data);
}
QString TEtkConfig::ReadString(const QString& Key, const QString& Default) {
    return Nat().ReadString(MapReadKey(Key), Default);
}
QStringList TEtkConfig::ReadStrings(const QString& Key) { return Nat().ReadStrings(MapReadKey(Key)); }
void TEtkConfig::WriteString(const QString& Key, const QString& Value) { Nat().WriteString(MapWriteKey(Key), Value); }
void TEtkConfig::WriteBool(const QString& Key, bool Value) { Nat().WriteBool(MapWriteKey(Key), Value); }
bool TEtkConfig::ReadBool(const QString& Key, bool Default) { return Nat().ReadBool(MapReadKey(Key), Default); }
void TEtkConfig::WriteStrings(const QString& Key, const QStringList& Values) {
    Nat().WriteStrings(MapWriteKey(Key), Values);
}
void TEtkConfig::WriteKeys(const QString& Key, const QStringList& SubKeys) { Nat().WriteKeys(MapWriteKey(Key), SubKeys); }

void TEtkConfig::RenameKey(const QString& Key, const QString& NewKey) {
    // MapWriteKey runs only for its effect of marking the write variant's copy valid. Its result
    // is dropped, and the rename is applied to Key joined under the Variants container.
    MapWriteKey(Key);
    Nat().RenameKey(JoinKey(VariantsKey(), Key), NewKey);
}

void TEtkConfig::DeleteSubKeys(const QString& Key) { Nat().DeleteSubKeys(MapWriteKey(Key)); }
void TEtkConfig::DeleteKey(const QString& Key) { Nat().DeleteKey(MapWriteKey(Key)); }
void TEtkConfig::DeleteAttribute(const QString& Key, const QString& AttName) {
    Nat().DeleteAttribute(MapWriteKey(Key), AttName);
}
void TEtkConfig::DeleteValue(const QString& Key) { Nat().DeleteValue(MapWriteKey(Key)); }
QStringList TEtkConfig::ReadKeys(const QString& Key) { return Nat().ReadKeys(MapReadKey(Key)); }
QStringList TEtkConfig::ReadAllKeys(const QString& Key) { return Nat().ReadAllKeys(MapReadKey(Key)); }
int TEtkConfig::ReadInteger(const QString& Key, int Default) { return Nat().ReadInteger(MapReadKey(Key), Default); }
void TEtkConfig::WriteInteger(const QString& Key, int Value) { Nat().WriteInteger(MapWriteKey(Key), Value); }
double TEtkConfig::ReadFloat(const QString& Key, double Default) { return Nat().ReadFloat(MapReadKey(Key), Default); }
void TEtkConfig::WriteFloat(const QString& Key, double Value) { Nat().WriteFloat(MapWriteKey(Key), Value); }
void TEtkConfig::WriteFont(const QString& Key, const TEtkFontData& Font) { Nat().WriteFont(MapWriteKey(Key), Font); }
void TEtkConfig::ReadFont(const QString& Key, TEtkFontData& Font, const TEtkFontData* Default) {
    Nat().ReadFont(MapReadKey(Key), Font, Default);
}
void TEtkConfig::WriteRect(const QString& Key, const TEtkRect& Rect) { Nat().WriteRect(MapWriteKey(Key), Rect); }
void TEtkConfig::ReadRect(const QString& Key, TEtkRect& Rect) { Nat().ReadRect(MapReadKey(Key), Rect); }
// The version, file assignments, attribute search and path conversion below are forwarded without
// variant mapping.
void TEtkConfig::WriteVersion(double Value) { Nat().WriteVersion(Value); }
double TEtkConfig::ReadVersion() { return Nat().ReadVersion(); }

QStringList TEtkConfig::ReadAllAttributes(const QString& Key) { return Nat().ReadAllAttributes(MapReadKey(Key)); }
QString TEtkConfig::ReadAttribute(const QString& Key, const QString& AttName) {
    return Nat().ReadAttribute(MapReadKey(Key), AttName);
}
void TEtkConfig::WriteAttribute(const QString& Key, const QString& AttName, const QString& Value) {
    Nat().WriteAttribute(MapWriteKey(Key), AttName, Value);
}
int TEtkConfig::ReadAttributeInt(const QString& Key, const QString& AttName, int Default) {
    return Nat().ReadAttributeInt(MapReadKey(Key), AttName, Default);
}
void TEtkConfig::WriteAttributeInt(const QString& Key, const QString& AttName, int Value) {
    Nat().WriteAttributeInt(MapWriteKey(Key), AttName, Value);
}
bool TEtkConfig::ReadAttributeBool(const QString& Key, const QString& AttName, bool Default) {
    return Nat().ReadAttributeBool(MapReadKey(Key), AttName, Default);
}
void TEtkConfig::WriteAttributeBool(const QString& Key, const QString& AttName, bool Value) {
    Nat().WriteAttributeBool(MapWriteKey(Key), AttName, Value);
}
double TEtkConfig::ReadAttributeFloat(const QString& Key, const QString& AttName, double Default) {
    return Nat().ReadAttributeFloat(MapReadKey(Key), AttName, Default);
}
void TEtkConfig::WriteAttributeFloat(const QString& Key, const QString& AttName, double Value) {
    Nat().WriteAttributeFloat(MapWriteKey(Key), AttName, Value);
}

QString TEtkConfig::GetFileForKey(const QString& Key) { return Nat().GetFileForKey(Key); }
bool TEtkConfig::SetFileForKey(const QString& Key, const QString& FileName, bool DoNotHandleExceptions) {
    return Nat().SetFileForKey(Key, FileName, DoNotHandleExceptions);
}
void TEtkConfig::ClearFiles() { Nat().ClearFiles(); }
bool TEtkConfig::DisableFileForKey(const QString& Key, bool Disable) { return Nat().DisableFileForKey(Key, Disable); }
bool TEtkConfig::ElementsInKeyHasAttribut(const QString& Key, const QString& AttName, const QString& AttValue) {
    return Nat().ElementsInKeyHasAttribut(Key, AttName, AttValue);
}
bool TEtkConfig::IsValid() { return Nat().IsValid(); }
bool TEtkConfig::IsConfigReadonly(bool MitMeldung, bool ForOptions) { return Nat().IsConfigReadonly(MitMeldung, ForOptions); }

void TEtkConfig::AssignData(IEtkConfigNat& Source, const QString& Key) {
    // The store's AssignData runs inside InOneBatch, so all the writes it makes are grouped into
    // one batch.
    InOneBatch(*this, [&] { Nat().AssignData(Source, Key); });
}

bool TEtkConfig::IsEqual(IEtkConfigNat& Source, const QString& Key) { return Nat().IsEqual(Source, Key); }
QString TEtkConfig::MakeUserCfg(const QString& ActKonfigFile, bool WithUpdate) {
    return Nat().MakeUserCfg(ActKonfigFile, WithUpdate);
}
bool TEtkConfig::IsNewUserCfg() { return Nat().IsNewUserCfg(); }
QString TEtkConfig::UpdateUserCfg() { return Nat().UpdateUserCfg(); }
QString TEtkConfig::GetNVKUserPath() { return Nat().GetNVKUserPath(); }
QString TEtkConfig::GetUserPath() { return Nat().GetUserPath(); }
bool TEtkConfig::CompareAndUpdateUserCfg(const QString& ActKonfigFile) { return Nat().CompareAndUpdateUserCfg(ActKonfigFile); }
bool TEtkConfig::KeyExists(const QString& Key) { return Nat().KeyExists(MapReadKey(Key)); }
QString TEtkConfig::MakeAbsolutePath(const QString& Key, const QString& Value) { return Nat().MakeAbsolutePath(Key, Value); }
QString TEtkConfig::MakeRelativePath(const QString& Key, const QString& Value) { return Nat().MakeRelativePath(Key, Value); }

bool TEtkConfig::SetMainConfigFile(const QString& FileName, bool DoNotHandleExceptions) {
    bool attached = false;
    {
        // The guard drops the cached local folder, the database version and the viewer language
        // when the block ends, whether the store attaches the file, refuses it or throws.
        const auto dropCaches = qScopeGuard([this] { DropCaches(); });
        attached = Nat().SetMainConfigFile(FileName, DoNotHandleExceptions);
    }
    if (!attached)
        return false;
    // The locker is created only for a file that attached. After a refusal the previous locker, if
    // any, stays in place.
    FLocker = TFileConfigLocker::Create(FileName, this);
    return true;
}

QString TEtkConfig::GetMainConfigFile() { return Nat().GetMainConfigFile(); }
void TEtkConfig::SetRodUviIstRunning(bool Value) { Nat().SetRodUviIstRunning(Value); }
bool TEtkConfig::GetRoduviIstRunning() { return Nat().GetRoduviIstRunning(); }
int TEtkConfig::GetPluginSecCount() { return Nat().GetPluginSecCount(); }
void TEtkConfig::ReadPluginSecNames(QStringList& List) { Nat().ReadPluginSecNames(List); }
void TEtkConfig::ExtractTexte(QStringList& KeyList, const QStringList* Sprachen) { Nat().ExtractTexte(KeyList, Sprachen); }
void TEtkConfig::WriteRawData(const QString& Key, int Typ, const QString& Data) {
    Nat().WriteRawData(MapWriteKey(Key), Typ, Data);
}
TLocalFilesLocationType TEtkConfig::GetUsePersonalFromRegistry() { return Nat().GetUsePersonalFromRegistry(); }
bool TEtkConfig::UpdateUserOrderAddresses() { return Nat().UpdateUserOrderAddresses(); }

void TEtkConfig::DropCaches() {
    FVerzeichnisLocal.clear();
    InvalidateCache();
}

// ---- Values ----------------------------------------------------------------------------------------

QDate TEtkConfig::ReadAttributeDateTime(const QString& Key, const QString& AttName) {
    // An attribute that is missing or not eight digits in yyyyMMdd form gives today's date instead
    // of an invalid date.
    const QDate date = QDate::fromString(ReadAttribute(Key, AttName), QStringLiteral("yyyyMMdd"));
    return date.isValid() ? date : QDate::currentDate();
}

void TEtkConfig::WriteAttributeDateTime(const QString& Key, const QString& AttName, const QDate& Value) {
    // Zero-padded year, month and day in the same eight-digit form that ReadAttributeDateTime
    // parses.
    WriteAttribute(Key, AttName, QString::asprintf("%4.4d%2.2d%2.2d", Value.year(), Value.month(), Value.day()));
}

void TEtkConfig::WriteBoolDef(const QString& Key, bool Value, bool DefNoWrite) {
    // A value equal to the default is not stored; the key is deleted so a later read falls back to
    // its default. WriteBoolDef(k, false, false) deletes k, while WriteBoolDef(k, true, false)
    // writes true.
    if (Value == DefNoWrite)
        DeleteKey(Key);
    else
        WriteBool(Key, Value);
}

// ---- Files and folders -------------------------------------------------------------------------------

bool TEtkConfig::InitUserConfigFile(bool WithUpdate) {
    // Any standard exception from building, attaching or updating the user file turns into false.
    try {
        const QString mainFile = GetMainConfigFile();
        const QString userFile = MakeUserCfg(mainFile, WithUpdate);
        FActViewerSprache.clear();
        // A user file that cannot be read stays as it is on disk and is not attached: the caller
        // learns it from the answer instead of finding the user's settings replaced.
        if (!SetFileForKey(QStringLiteral("USER"), userFile, false))
            return false;
        // Recorded only after the user file attached. The result of CompareAndUpdateUserCfg does
        // not affect the answer.
        FUserConfigFile = userFile;
        if (WithUpdate)
            CompareAndUpdateUserCfg(mainFile);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The empty key makes the path absolute against the store's base for keys without a path of their
// own.
QString TEtkConfig::MakeAbsoluteFileName(const QString& Path) { return MakeAbsolutePath(QString(), Path); }

QString TEtkConfig::GetLogo(const QString& Key) { return ReadFileName(Key, QString()); }

QString TEtkConfig::GetDokuPath() {
    // Trailing separators are removed when reading and when writing, so the stored and returned
    // paths have the same form.
    return WithoutTrailingSeparators(ReadString(QStringLiteral("DATABASE\\Doku\\PDFPath"), QString()));
}

void TEtkConfig::SetDokuPath(const QString& Value) {
    WriteString(QStringLiteral("DATABASE\\Doku\\PDFPath"), WithoutTrailingSeparators(Value));
}

// With no type stored, the database counts as H2.
QString TEtkConfig::GetDBType() { return ReadString(QStringLiteral("DATABASE\\TYP"), H2Database()); }

QString TEtkConfig::GetDBVerzeichnis(const QString& Default) {
    // Any database type other than H2 has no data folder, and the empty string is returned.
    if (GetDBType() != H2Database())
        return QString();
    return ReadFileName(QStringLiteral("DATABASE\\H2Database\\Verzeichnis\\Data"), Default);
}

QString TEtkConfig::GetVerzeichnisLocal(const QString& Default) {
    // The cached folder is read again on every call while RodUvi runs, and otherwise only while
    // the cache is empty. For other database types the cache keeps whatever SetVerzeichnisLocal
    // put there.
    if ((GetRoduviIstRunning() || FVerzeichnisLocal.isEmpty()) && GetDBType() == H2Database())
        FVerzeichnisLocal = ReadFileName(QStringLiteral("DATABASE\\H2Database\\Verzeichnis\\Local"), Default);
    return FVerzeichnisLocal;
}

void TEtkConfig::SetVerzeichnisLocal(const QString& Value) {
    // Outside a RodUvi run, or for other database types, only the in-memory value changes, and
    // DropCaches loses it.
    if (GetRoduviIstRunning() && GetDBType() == H2Database())
        WriteFileName(QStringLiteral("DATABASE\\H2Database\\Verzeichnis\\Local"), Value);
    else
        FVerzeichnisLocal = Value;
}

QString TEtkConfig::GetCdKennung(bool Multiline) {
    // Characters that cannot appear in a folder name. Each one in the identifier becomes '_', so
    // "A/B:C" turns into "A_B_C". The default identifier is "NVK".
    static const QString unsafe = QStringLiteral("\n\r\"*/:<>?[\\]|");
    QString kennung = ReadString(QStringLiteral("VIEWER\\Kennung"), QStringLiteral("NVK"));
    for (QChar& c : kennung)
        if (unsafe.contains(c))
            c = QLatin1Char('_');
    // The auxiliary identifier lines are appended after CRLF as they are stored, without the
    // character replacement.
    if (Multiline)
        for (const QString& line : ReadStrings(QStringLiteral("VIEWER\\AuxCdIdentifier")))
            kennung += QLatin1String("\r\n") + line;
    return kennung;
}

QString TEtkConfig::GetUserCDPath() {
    // The single-line identifier is used because the result is a folder below the user path.
    return WithoutTrailingSeparators(GetNVKUserPath() + QLatin1Char('/') + GetCdKennung(false));
}

// ---- Variants --------------------------------------------------------------------------------------
// The variants' own elements are addressed directly: mapping "Variants\..." onto a variant would
// look for variants inside the variant.

QStringList TEtkConfig::ReadMultiConfigKeys() { return Sorted(Nat().ReadKeys(VariantsKey())); }

namespace {

// Copies the value, attributes and sub-keys of From below To (the value and sub-keys of From only,
// when WithAttributes is off for the top element); with a stack of its own, as the depth of a tree
// is the file's.
void CopySubtree(IEtkConfigNat& Config, const QString& From, const QString& To, bool WithAttributes) {
    // Each pending pair names a source key, its target, and whether the source's attributes are
    // copied too.
    struct TPair {
        QString From;
        QString To;
        bool WithAttributes;
    };
    std::vector<TPair> pending{{From, To, WithAttributes}};
    while (!pending.empty()) {
        const TPair pair = std::move(pending.back());
        pending.pop_back();
        int typ = 0;
        QString data;
        // The value is copied only when the source has one, so a key without a value stays without
        // one in the target.
        if (Config.ReadRawData(pair.From, typ, data))
            Config.WriteRawData(pair.To, typ, data);
        if (pair.WithAttributes)
            for (const QString& line : Config.ReadAllAttributes(pair.From)) {
                // Each attribute line is split at its first '|' into name and value.
                const qsizetype bar = line.indexOf(QLatin1Char('|'));
                Config.WriteAttribute(pair.To, line.left(bar), line.mid(bar + 1));
            }
        const QStringList names = Config.ReadKeys(pair.From);
        // Pushed in reverse so that sub-keys are popped, and copied, in their original order.
        // Every sub-key is copied with its attributes.
        for (auto name = names.crbegin(); name != names.crend(); ++name)
            pending.push_back({JoinKey(pair.From, *name), JoinKey(pair.To, *name), true});
    }
}

}  // namespace

void TEtkConfig::AddMultiConfig(const QString& ConfigName, const QString& InheritsFromVariant) {
    QStringList names = Nat().ReadKeys(VariantsKey());
    // Without a parent variant, or with an unknown one, the name is only added to the variant
    // list, once; nothing is copied.
    if (InheritsFromVariant.isEmpty() || !names.contains(InheritsFromVariant)) {
        if (!names.contains(ConfigName)) {
            names.append(ConfigName);
            Nat().WriteKeys(VariantsKey(), names);
        }
        return;
    }
    // The copy goes through the store, so it is written once, under the file's lock, and the
    // store's tree stays the file's.
    InOneBatch(Nat(), [&] {
        // Copies the parent's value and sub-keys but not the parent element's own attributes, so
        // the new variant does not take over the parent's top-level attributes.
        CopySubtree(Nat(), JoinKey(VariantsKey(), InheritsFromVariant), JoinKey(VariantsKey(), ConfigName), false);
        // When the parent had nothing to copy, the variant element does not exist yet and is
        // created by adding its name to the list.
        if (!Nat().KeyExists(JoinKey(VariantsKey(), ConfigName)))
            Nat().WriteKeys(VariantsKey(), names << ConfigName);
    });
    // Reloads the store once the batch is complete.
    RefreshDom();
}

void TEtkConfig::DeleteMultiConfig(const QString& ConfigName) { Nat().DeleteKey(JoinKey(VariantsKey(), ConfigName)); }

void TEtkConfig::DeleteKeyInVariants(const QString& Key) {
    // Deletes only the variants' copies of Key; the base key stays.
    for (const QString& variant : Nat().ReadKeys(VariantsKey()))
        Nat().DeleteKey(VariantKey(variant, Key));
}

QStringList TEtkConfig::GetStringsMultiConfig(const QString& Key) {
    // Base entries come first, read through the current read variant; then each variant adds the
    // entries not yet in the list. For example, base [a, b] and variant X [b, c] give [a, b, c].
    QStringList list = ReadStrings(Key);
    const QString remembered = FMultiConfigNameRead;
    // Restores the caller's read variant whether the loop ends normally or throws.
    const auto restore = qScopeGuard([this, remembered] { FMultiConfigNameRead = remembered; });
    for (const QString& variant : Nat().ReadKeys(VariantsKey())) {
        // A variant without a valid copy of Key reads the base list and therefore adds nothing.
        FMultiConfigNameRead = variant;
        for (const QString& entry : ReadStrings(Key))
            if (!list.contains(entry))
                list.append(entry);
    }
    return list;
}

// Post-order with a stack of its own: a key is looked at again once its sub-keys are done.
void TEtkConfig::DeleteEmptySubKeys(const QString& Key) {
    // SubKeysDone marks the second visit to a key, made after all of its sub-keys have been
    // handled.
    struct TVisit {
        QString Key;
        bool SubKeysDone;
    };
    std::vector<TVisit> pending{{Key, false}};
    while (!pending.empty()) {
        TVisit visit = std::move(pending.back());
        pending.pop_back();
        if (visit.SubKeysDone) {
            // A key that has no sub-keys once they are handled is deleted, even if it holds a
            // value or attributes.
            if (Nat().ReadKeys(visit.Key).isEmpty())
                Nat().DeleteKey(visit.Key);
            continue;
        }
        // Keys without Valid="true", the starting key included, are neither deleted nor descended
        // into. A parent with such a child keeps it and survives.
        if (Nat().ReadAttribute(visit.Key, ValidAttribute()) != ValidValue())
            continue;
        pending.push_back({visit.Key, true});
        const QStringList names = Nat().ReadKeys(visit.Key);
        for (auto name = names.crbegin(); name != names.crend(); ++name)
            pending.push_back({JoinKey(visit.Key, *name), false});
    }
}

// ---- Lock of the project file -----------------------------------------------------------------------

bool TEtkConfig::Lock() { return FLocker && FLocker->Lock(); }
// Without a locker, that is before any main file has attached, locking and unlocking report false.
bool TEtkConfig::Unlock() { return FLocker && FLocker->Unlock(); }

bool TEtkConfig::IsLocked() {
    // Cleared first, so an unlocked answer leaves no earlier holder behind for isConfigReadonly to
    // show.
    FLockInfo.Clear();
    return FLocker && FLocker->IsLockedByOther(FLockInfo);
}

bool TEtkConfig::isConfigReadonly(bool MitMeldung, bool ForOptions) {
    const bool readOnly = IsConfigReadonly(MitMeldung, ForOptions);
    // The store's read-only answer decides on its own unless it is false and the check is for the
    // options dialog. Only then is the project lock asked, and its holder is shown when MitMeldung
    // is set.
    if (readOnly || !ForOptions)
        return readOnly;
    const bool locked = IsLocked();
    if (locked && MitMeldung)
        ShowLockedBy(FLockInfo);
    return locked;
}

void TEtkConfig::SetNeedLockChangedNotifications(bool Value) {
    FNeedLockChangedNotifications = Value;
    // Passed on to the current locker if there is one; without a locker only the flag is kept.
    if (FLocker)
        FLocker->SetNeedLockChangedNotifications(Value);
}

void TEtkConfig::LockedByOther(const TLockInfo& LockInfo) {
    // The holder is always remembered; the warning is shown only when notifications were asked
    // for.
    FLockInfo = LockInfo;
    if (FNeedLockChangedNotifications)
        ShowLockedBy(LockInfo);
}

void TEtkConfig::LockReleased() {
    if (FNeedLockChangedNotifications)
        PresentMessage(TPresenterKind::pkInformation,
                       Translate(QStringLiteral("!!Die Projekt-Konfiguration wurde soeben freigegeben.")) +
                           QLatin1String("\r\n") +
                           Translate(QStringLiteral("!!Um Änderungen an der Konfiguration vornehmen zu können, muss der "
                                                    "Konfigurationsdialog neu geöffnet werden!")));
}

// ---- Prices ----------------------------------------------------------------------------------------

QString TEtkConfig::GetActLKZ() {
    // With the old price-file option on, there is no current country code and the empty string is
    // returned.
    if (ReadBool(QStringLiteral("VIEWER\\Preis\\AltePreisDatei"), false))
        return QString();
    return ReadString(QStringLiteral("USER\\Preis\\aktlkz"), QString());
}

QString TEtkConfig::GetActWKZ() { return ReadString(QStringLiteral("USER\\Preis\\aktwkz"), QStringLiteral("EUR")); }
void TEtkConfig::SetActWKZ(const QString& Value) { WriteString(QStringLiteral("USER\\Preis\\aktwkz"), Value); }
QStringList TEtkConfig::GetAllWkz() { return ReadStrings(QStringLiteral("USER\\Preis\\allwkz")); }
void TEtkConfig::SetAllWkz(const QStringList& Value) { WriteStrings(QStringLiteral("USER\\Preis\\allwkz"), Value); }

// ---- Others ----------------------------------------------------------------------------------------

bool TEtkConfig::ConfigsAreEqual(const QString& Path1, const QString& Path2) {
    // Compares the two subtrees pair by pair through the mapped reads: type and raw value, sorted
    // attribute lines, then sorted sub-key names. The first difference returns false.
    std::vector<std::pair<QString, QString>> pending{{Path1, Path2}};
    while (!pending.empty()) {
        const auto [path1, path2] = std::move(pending.back());
        pending.pop_back();
        int typ1 = 0, typ2 = 0;
        QString data1, data2;
        // The result of the read is ignored; a key missing on both sides reads as type 0 with
        // empty data, so the two compare equal.
        ReadRawData(path1, typ1, data1);
        ReadRawData(path2, typ2, data2);
        if (typ1 != typ2 || data1 != data2)
            return false;
        if (Sorted(ReadAllAttributes(path1)) != Sorted(ReadAllAttributes(path2)))
            return false;
        const QStringList subKeys = Sorted(ReadKeys(path1));
        if (subKeys != Sorted(ReadKeys(path2)))
            return false;
        // Matching sub-keys are queued as pairs at the same relative path below each side.
        for (auto name = subKeys.crbegin(); name != subKeys.crend(); ++name)
            pending.emplace_back(JoinKey(path1, *name), JoinKey(path2, *name));
    }
    return true;
}

bool TEtkConfig::VersionsCheck(bool MitUmwandlung) {
    double version = ReadVersion();
    // Example: a file at 1.0 with conversion allowed. The first "%s" becomes "1.0" and the
    // remaining one "1.1". On Yes, 1.1 is written and read back.
    if (MitUmwandlung && version < CurrentFormatVersion - VersionTolerance) {
        const QString question =
            Translate(QStringLiteral("!!Die Projekt-Konfigurationsdatei hat die Version %s soll sie in die Version %s gewandelt werden?"));
        const QString text = QString(question)
                                 .replace(question.indexOf(QLatin1String("%s")), 2, QString::asprintf("%.1f", version))
                                 .replace(QLatin1String("%s"), QString::asprintf("%.1f", CurrentFormatVersion));
        if (PresentMessage(TPresenterKind::pkQuestion, text, {}, TPresenterAnswer::Yes) == TPresenterAnswer::Yes) {
            WriteVersion(CurrentFormatVersion);
            version = ReadVersion();
        }
    }
    // Declining the conversion still returns true. Only files newer than this program's format are
    // rejected, after an information message.
    if (version > CurrentFormatVersion + VersionTolerance) {
        PresentMessage(TPresenterKind::pkInformation,
                       Translate(QStringLiteral("!!Die Projekt-Konfigurationsdatei wurde in einem neueren Datenformat erstellt, "
                                                "diese kann mit diesem Programm nicht verwendet werden. Bitte besorgen Sie sich "
                                                "ein Update")));
        return false;
    }
    return true;
}

int TEtkConfig::GetMaxIconHeight(TEtkIconSize IconSize) {
    const int height = IconSize == TEtkIconSize::isSmall
                           ? ReadInteger(QStringLiteral("VIEWER\\Optic\\PicturesHeight\\Small"), 32)
                           : ReadInteger(QStringLiteral("VIEWER\\Optic\\PicturesHeight\\Big"), 64);
    // Scales the configured height from 96 dpi to the display and rounds to the nearest integer.
    // For example, 32 at 144 ppi gives 48.
    return static_cast<int>(std::lround(height * CurrentDisplayServices().PixelsPerInch() / 96.0));
}

bool TEtkConfig::ApplyIcon() {
    try {
        // Defaults to the Brenlow.ico next to the executable. A missing file, a refused apply, or
        // an exception each give false.
        const QString iconFile =
            ReadFileName(QStringLiteral("VIEWER\\Icon"), Platform::ExecutableFolder() + QLatin1String("/Brenlow.ico"));
        return QFileInfo(iconFile).isFile() && CurrentDisplayServices().ApplyApplicationIcon(iconFile);
    } catch (const std::exception&) {
        return false;
    }
}

TDatabaseVersion TEtkConfig::GetDataBaseVersion() {
    // A value below 1.0 means not read yet (InvalidateCache sets 0). The stored value, or 7.4 by
    // default, is then read. A stored value below 1.0 is read again on every call.
    if (FDataBaseVersion < 1.0)
        FDataBaseVersion = ReadFloat(QStringLiteral("DATABASE\\Version"), 7.4);
    return FDataBaseVersion;
}

void TEtkConfig::SetDataBaseVersion(TDatabaseVersion Value) {
    // Updates the cache and the configuration together, so the next read returns Value without a
    // lookup.
    FDataBaseVersion = Value;
    WriteFloat(QStringLiteral("DATABASE\\Version"), Value);
}
