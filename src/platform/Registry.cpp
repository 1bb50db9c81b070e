/*
 * Emulates the Windows registry as one UTF-8 text file per hive: HKEY_CURRENT_USER below the
 * user's configuration folder, HKEY_LOCAL_MACHINE below /etc, which is only read. Each read loads
 * and parses the hive file afresh into a tree of TKeyNode, so another process's changes show at
 * once. Each change goes through ModifyHive, which holds a lock file, loads the hive, changes the
 * tree and writes the whole file back. TRegistry keeps only the root key and its open key's path,
 * and relative key names resolve against that path. Key and value names compare ignoring case and
 * keep the case they were created with.
 */
#include "platform/Registry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringView>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FileLock.h"

namespace Platform {

namespace {

// One text file per hive, UTF-8:
//   BLREG 1
//   K<TAB>SOFTWARE\Brenlow            a key (every key, parents before children)
//   V<TAB>name<TAB>REG_SZ<TAB>data    a value of the key above
// Names and data escape '%', TAB, CR, LF and other control characters as %XX.
constexpr char HiveFileName[] = "hive";
// The lock is taken on a file of its own beside the hive, not on the hive file that each write
// replaces.
constexpr char LockFileName[] = "hive.lock";
constexpr char HiveHeader[] = "BLREG 1";

struct TValueNode {
    QString Name;
    TRegValue Value;
};

// A key of the tree. The root node has an empty name and stands for the hive itself. Children are
// owned by their parent, so erasing one removes its whole subtree.
struct TKeyNode {
    QString Name;
    std::vector<TValueNode> Values;               // in creation order
    std::vector<std::unique_ptr<TKeyNode>> Keys;  // in creation order
};

// A linear search that ignores case, where the first match wins. Keys are only ever added through
// CreatePath, which adds a name only when it is missing, so there is never a second match.
TKeyNode* FindChild(const TKeyNode& Parent, QStringView Name) {
    for (const auto& key : Parent.Keys)
        if (QStringView(key->Name).compare(Name, Qt::CaseInsensitive) == 0)
            return key.get();
    return nullptr;
}

// An empty Path yields Root itself, which is how the hive's root key is reached.
const TKeyNode* FindKey(const TKeyNode& Root, const QStringList& Path) {
    const TKeyNode* key = &Root;
    for (const QString& name : Path) {
        key = FindChild(*key, name);
        if (!key)
            return nullptr;
    }
    return key;
}

// Reuses the const search; the node returned belongs to the non-const Root passed in.
TKeyNode* FindKey(TKeyNode& Root, const QStringList& Path) {
    return const_cast<TKeyNode*>(FindKey(static_cast<const TKeyNode&>(Root), Path));
}

// Walks Path and creates each missing key. Names already present keep their stored case:
// "software\Brenlow" under an existing "SOFTWARE" adds only "Brenlow".
TKeyNode* CreatePath(TKeyNode& Root, const QStringList& Path) {
    TKeyNode* key = &Root;
    for (const QString& name : Path) {
        TKeyNode* child = FindChild(*key, name);
        if (!child) {
            key->Keys.push_back(std::make_unique<TKeyNode>());
            child = key->Keys.back().get();
            child->Name = name;
        }
        key = child;
    }
    return key;
}

TValueNode* FindValue(TKeyNode& Key, QStringView Name) {
    for (TValueNode& value : Key.Values)
        if (QStringView(value.Name).compare(Name, Qt::CaseInsensitive) == 0)
            return &value;
    return nullptr;
}

const TValueNode* FindValue(const TKeyNode& Key, QStringView Name) {
    return FindValue(const_cast<TKeyNode&>(Key), Name);
}

// Escapes byte by byte on the UTF-8 form: control bytes, DEL and '%' become %XX (TAB gives "%09",
// '%' gives "%25"), so no TAB or newline can split a line. Bytes from 0x80 up pass unchanged and
// stay UTF-8 in the file.
QByteArray Escape(const QString& Text) {
    const QByteArray utf8 = Text.toUtf8();
    QByteArray result;
    result.reserve(utf8.size());
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%') {
            constexpr char hex[] = "0123456789ABCDEF";
            result.append('%').append(hex[byte >> 4]).append(hex[byte & 0xF]);
        } else {
            result.append(c);
        }
    }
    return result;
}

int HexDigit(char C) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    return -1;
}

QString Unescape(QByteArrayView Bytes) {
    QByteArray result;
    result.reserve(Bytes.size());
    for (qsizetype i = 0; i < Bytes.size(); ++i) {
        // A '%' is decoded only when two characters follow it and both are hex digits. A '%' near
        // the end, or one before non-hex characters as in "%G1", is kept as written.
        if (Bytes[i] == '%' && i + 2 < Bytes.size()) {
            const int high = HexDigit(Bytes[i + 1]);
            const int low = HexDigit(Bytes[i + 2]);
            if (high >= 0 && low >= 0) {
                result.append(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        result.append(Bytes[i]);
    }
    return QString::fromUtf8(result);
}

const char* TypeName(TRegDataType Type) {
    switch (Type) {
    case TRegDataType::rdString: return "REG_SZ";
    case TRegDataType::rdExpandString: return "REG_EXPAND_SZ";
    case TRegDataType::rdInteger: return "REG_DWORD";
    }
    // Reached only for a value outside the enum, which is then written as a string type.
    return "REG_SZ";
}

// An exact, case-sensitive match against the three names TypeName writes; any other type makes
// Parse skip the line.
std::optional<TRegDataType> TypeFromName(QByteArrayView Name) {
    for (TRegDataType type :
         {TRegDataType::rdString, TRegDataType::rdExpandString, TRegDataType::rdInteger})
        if (Name == TypeName(type))
            return type;
    return std::nullopt;
}

// Writes depth-first, each key's values before its children, so every K line comes after its
// parent's. The root writes no K line: its values follow the header directly, and Parse gives them
// to the root, where it starts.
void SerializeKey(const TKeyNode& Key, const QString& Path, QByteArray& Out) {
    if (!Path.isEmpty())
        Out.append("K\t").append(Escape(Path)).append('\n');
    for (const TValueNode& value : Key.Values) {
        Out.append("V\t").append(Escape(value.Name)).append('\t').append(TypeName(value.Value.Type))
            .append('\t');
        // Integers are written in decimal and unescaped; Parse reads them back with toUInt.
        if (value.Value.Type == TRegDataType::rdInteger)
            Out.append(QByteArray::number(value.Value.Dword));
        else
            Out.append(Escape(value.Value.Text));
        Out.append('\n');
    }
    for (const auto& child : Key.Keys)
        SerializeKey(*child, Path.isEmpty() ? child->Name : Path + u'\\' + child->Name, Out);
}

QByteArray Serialize(const TKeyNode& Root) {
    QByteArray out = QByteArray(HiveHeader) + '\n';
    SerializeKey(Root, QString(), out);
    return out;
}

// Lines that do not parse are skipped: one damaged line must not cost the rest of the hive.
void Parse(QByteArrayView Bytes, TKeyNode& Root) {
    // The header line matches neither K nor V, so it is skipped like any other such line. A K line
    // makes its key current, creating any missing parents, and V lines before the first K belong
    // to the root. A value named twice keeps the one read last.
    TKeyNode* current = &Root;
    // fromRawData wraps the bytes without copying them before the split.
    for (QByteArrayView line : QByteArray::fromRawData(Bytes.data(), Bytes.size()).split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith("K\t")) {
            // Empty parts are dropped, so a K line with an empty path selects the root again.
            QStringList path = Unescape(line.sliced(2)).split(u'\\', Qt::SkipEmptyParts);
            current = CreatePath(Root, path);
        } else if (line.startsWith("V\t")) {
            const QList<QByteArray> fields = line.sliced(2).toByteArray().split('\t');
            if (fields.size() != 3)
                continue;
            const std::optional<TRegDataType> type = TypeFromName(fields[1]);
            if (!type)
                continue;
            TRegValue value;
            value.Type = *type;
            if (*type == TRegDataType::rdInteger) {
                bool ok = false;
                value.Dword = fields[2].toUInt(&ok);
                if (!ok)
                    continue;
                // Text mirrors Dword in decimal, the same form WriteValue stores.
                value.Text = QString::number(value.Dword);
            } else {
                value.Text = Unescape(fields[2]);
            }
            const QString name = Unescape(fields[0]);
            if (TValueNode* existing = FindValue(*current, name))
                existing->Value = value;
            else
                current->Values.push_back({name, value});
        }
    }
}

TResult OsFailure(const QString& What, const QString& Path, int Error) {
    return TResult::FromErrno(Error, What + u' ' + Path);
}

// A descriptor that closes itself.
class TFd {
public:
    explicit TFd(int Fd = -1) : FFd(Fd) {}
    ~TFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }

private:
    int FFd = -1;
};

// Reads the whole hive. A missing hive file (or folder) is an empty hive.
TResult LoadHive(const QString& Folder, TKeyNode& Root) {
    const QString path = Folder + u'/' + QLatin1String(HiveFileName);
    TFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        // errno is read straight after open. ENOENT (nothing there yet) and ENOTDIR (a path part
        // that is no folder) both mean a hive never written.
        if (errno == ENOENT || errno == ENOTDIR)
            return TResult::Ok();
        return OsFailure(QStringLiteral("Cannot open"), path, errno);
    }
    QByteArray bytes;
    char buffer[16384];
    // Reads to the end of the file in 16 KiB chunks, repeating any read that a signal interrupted.
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return OsFailure(QStringLiteral("Cannot read"), path, errno);
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    // Parse cannot fail, so a loaded hive is Ok even when it skipped lines.
    Parse(bytes, Root);
    return TResult::Ok();
}

// Holders keep the hive's lock for one read and one write of a small file; a holder that dies
// releases it, and a wedged one costs at most this long.
constexpr auto LockTimeout = std::chrono::seconds(10);

// The change a write makes to the hive. It answers Ok when the hive was changed and must be
// stored, or a failure (nothing is stored); a change that turns out not to be needed answers Ok
// and sets Unchanged.
template <typename TChange>
TResult ModifyHive(TRegRootKey RootKey, TChange&& Change) {
    // HKEY_LOCAL_MACHINE is refused before any file is touched. The steps then run in this order:
    // folder, lock, load, change, store. Each write stores the whole tree it loaded, so loading
    // under the lock is what keeps a concurrent writer's change from being lost.
    if (RootKey == TRegRootKey::rkLocalMachine)
        return TResult::Failure(TStatus::stAccessDenied, QStringLiteral("HKEY_LOCAL_MACHINE is read-only"));
    const QString folder = RegistryHiveFolder(RootKey);
    if (!QDir().mkpath(folder))
        return TResult::Failure(TStatus::stFailed, QStringLiteral("Cannot create folder %1").arg(folder));
    // The lock belongs to its own open file description, so threads of one process exclude each
    // other as well.
    TLockFile lock(folder + u'/' + QLatin1String(LockFileName));
    // Waits up to LockTimeout for the lock; on a timeout or failure that result is returned and
    // nothing is read or written.
    if (TResult locked = lock.Lock(true, LockTimeout); !locked)
        return locked;
    // Our own user's settings: nobody else needs to read them.
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    TKeyNode root;
    if (TResult result = LoadHive(folder, root); !result)
        return result;
    bool unchanged = false;
    if (TResult result = Change(root, unchanged); !result)
        return result;
    // A change that needs no write skips it, so the file stays exactly as it was.
    if (unchanged)
        return TResult::Ok();
    const QString hive = folder + u'/' + QLatin1String(HiveFileName);
    // Made private before its first content: the writer keeps the permissions of the file it replaces.
    const int created = ::open(QFile::encodeName(hive).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // When the hive already existed, the O_EXCL open failed and there is nothing to close; the
    // existing file keeps its mode.
    if (created >= 0)
        ::close(created);
    // The whole tree is serialized anew, unchanged keys and values included.
    return ReplaceFileContent(hive, Serialize(root));
}

QString JoinPath(const QStringList& Path) {
    return Path.join(u'\\');
}

// Maps a path to the names as stored: "software\brenlow" reads back as "SOFTWARE\Brenlow" when the
// hive spells it so. When a part is missing, the path is returned as given.
QString StoredPath(const TKeyNode& Root, const QStringList& Path) {
    QStringList names;
    const TKeyNode* key = &Root;
    for (const QString& name : Path) {
        key = FindChild(*key, name);
        if (!key)
            return JoinPath(Path);
        names.append(key->Name);
    }
    return JoinPath(names);
}

// Compares element by element, ignoring case; an empty Prefix is a prefix of every path.
bool IsPrefixOf(const QStringList& Prefix, const QStringList& Path) {
    if (Prefix.size() > Path.size())
        return false;
    for (qsizetype i = 0; i < Prefix.size(); ++i)
        if (Prefix[i].compare(Path[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

// Reads the hive afresh (another process may have changed it) and lets Collect list names of the key
// at Path; empty when the key has gone.
QStringList NamesInKey(TRegRootKey RootKey, const QString& Path,
                       const std::function<void(const TKeyNode&, QStringList&)>& Collect) {
    QStringList names;
    TKeyNode root;
    // A hive that cannot be read gives an empty list, as a missing key does.
    if (!LoadHive(RegistryHiveFolder(RootKey), root))
        return names;
    if (const TKeyNode* key = FindKey(root, Path.split(u'\\', Qt::SkipEmptyParts)))
        Collect(*key, names);
    return names;
}

}  // namespace

QString ViewerRegistryKey() { return QStringLiteral("SOFTWARE\\Brenlow\\Viewer"); }

// BL_REGISTRY_ROOT, when set, holds both hives: BL_REGISTRY_ROOT=/srv/reg gives /srv/reg/HKCU and
// /srv/reg/HKLM. Only rkCurrentUser is the user's hive; every other root key maps to the machine
// folder.
QString RegistryHiveFolder(TRegRootKey RootKey) {
    const QString root = QFile::decodeName(qgetenv("BL_REGISTRY_ROOT"));
    const bool user = RootKey == TRegRootKey::rkCurrentUser;
    if (!root.isEmpty())
        return root + (user ? QStringLiteral("/HKCU") : QStringLiteral("/HKLM"));
    if (!user)
        return QStringLiteral("/etc/Brenlow/registry");
    QString config = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    // An empty XDG_CONFIG_HOME counts as unset.
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Brenlow/registry");
}

TRegistry::TRegistry(TRegRootKey RootKey) : FRootKey(RootKey) {}

// The open key's path belongs to the old hive, so it is closed.
void TRegistry::SetRootKey(TRegRootKey Value) {
    CloseKey();
    FRootKey = Value;
}

// A name that starts with '\' is absolute; any other is appended to the open key's path. With
// "SOFTWARE\Brenlow" open, "Viewer" gives SOFTWARE, Brenlow, Viewer, while "\Viewer" gives Viewer
// alone. Empty parts vanish, so doubled backslashes change nothing.
QStringList TRegistry::ResolvePath(const QString& Key) const {
    QStringList path;
    if (!Key.startsWith(u'\\') && FKeyOpen)
        path = FCurrentPath.split(u'\\', Qt::SkipEmptyParts);
    path.append(Key.split(u'\\', Qt::SkipEmptyParts));
    return path;
}

// Used by the value writes, with checks in this order: a key must be open, the machine hive is
// never written, and a read-only open refuses changes.
TResult TRegistry::RefuseWrite() const {
    if (!FKeyOpen)
        return TResult::Failure(TStatus::stInvalid, QStringLiteral("No key is open"));
    if (FRootKey == TRegRootKey::rkLocalMachine)
        return TResult::Failure(TStatus::stAccessDenied, QStringLiteral("HKEY_LOCAL_MACHINE is read-only"));
    if (FReadOnly)
        return TResult::Failure(TStatus::stAccessDenied,
                       QStringLiteral("The key %1 is open read-only").arg(FCurrentPath));
    return TResult::Ok();
}

// The first look takes no lock. When the key has to be created, ModifyHive looks again under the
// lock, because another process may have created it meanwhile, and Unchanged then skips the write.
// Either way FCurrentPath takes the stored case of the names.
TResult TRegistry::OpenKey(const QString& Key, bool CanCreate) {
    const QStringList path = ResolvePath(Key);
    TKeyNode root;
    if (TResult result = LoadHive(RegistryHiveFolder(FRootKey), root); !result)
        return result;
    if (!FindKey(root, path)) {
        if (!CanCreate)
            return TResult::Failure(TStatus::stNotFound, QStringLiteral("The key %1 does not exist").arg(JoinPath(path)));
        QString stored;
        TResult result = ModifyHive(FRootKey, [&](TKeyNode& Root, bool& Unchanged) {
            Unchanged = FindKey(Root, path) != nullptr;
            CreatePath(Root, path);
            stored = StoredPath(Root, path);
            return TResult::Ok();
        });
        if (!result)
            return result;
        FCurrentPath = stored;
    } else {
        FCurrentPath = StoredPath(root, path);
    }
    // Clears any read-only state left by an earlier OpenKeyReadOnly. A failure above returns
    // before this, leaving the previous key open as it was.
    FKeyOpen = true;
    FReadOnly = false;
    return TResult::Ok();
}

TResult TRegistry::OpenKeyReadOnly(const QString& Key) {
    TResult result = OpenKey(Key, false);
    // FReadOnly is set only after OpenKey succeeded, because OpenKey itself clears it.
    if (result)
        FReadOnly = true;
    return result;
}

void TRegistry::CloseKey() {
    FCurrentPath.clear();
    FKeyOpen = false;
    FReadOnly = false;
}

// Resolved relative to the open key, as in OpenKey; a hive that cannot be read counts as having no
// such key.
bool TRegistry::KeyExists(const QString& Key) const {
    TKeyNode root;
    if (!LoadHive(RegistryHiveFolder(FRootKey), root))
        return false;
    return FindKey(root, ResolvePath(Key)) != nullptr;
}

// Creates the key and any missing parents but opens nothing; a key that already exists gives Ok
// without a write.
TResult TRegistry::CreateKey(const QString& Key) {
    const QStringList path = ResolvePath(Key);
    if (path.isEmpty())
        return TResult::Failure(TStatus::stInvalid, QStringLiteral("No key name given"));
    return ModifyHive(FRootKey, [&](TKeyNode& Root, bool& Unchanged) {
        Unchanged = FindKey(Root, path) != nullptr;
        CreatePath(Root, path);
        return TResult::Ok();
    });
}

// Unlike the value writes it needs no open key; the only refusal is ModifyHive's for
// HKEY_LOCAL_MACHINE. The key is erased together with all its subkeys and values.
TResult TRegistry::DeleteKey(const QString& Key) {
    const QStringList path = ResolvePath(Key);
    if (path.isEmpty())
        return TResult::Failure(TStatus::stInvalid, QStringLiteral("The root key cannot be deleted"));
    TResult result = ModifyHive(FRootKey, [&](TKeyNode& Root, bool&) {
        TKeyNode* parent = FindKey(Root, path.mid(0, path.size() - 1));
        if (parent) {
            for (auto it = parent->Keys.begin(); it != parent->Keys.end(); ++it) {
                if ((*it)->Name.compare(path.last(), Qt::CaseInsensitive) == 0) {
                    parent->Keys.erase(it);
                    return TResult::Ok();
                }
            }
        }
        return TResult::Failure(TStatus::stNotFound, QStringLiteral("The key %1 does not exist").arg(JoinPath(path)));
    });
    // When the open key is the deleted one or lies below it, it is closed, so no later call works
    // on a key that is gone.
    if (result && FKeyOpen && IsPrefixOf(path, FCurrentPath.split(u'\\', Qt::SkipEmptyParts)))
        CloseKey();
    return result;
}

bool TRegistry::ValueExists(const QString& Name) const {
    return ReadValue(Name).has_value();
}

// Each call loads the whole hive again. A key that another process deleted gives nullopt, as a
// missing value does.
std::optional<TRegValue> TRegistry::ReadValue(const QString& Name) const {
    if (!FKeyOpen)
        return std::nullopt;
    TKeyNode root;
    if (!LoadHive(RegistryHiveFolder(FRootKey), root))
        return std::nullopt;
    const TKeyNode* key = FindKey(root, FCurrentPath.split(u'\\', Qt::SkipEmptyParts));
    if (!key)
        return std::nullopt;
    if (const TValueNode* value = FindValue(*key, Name))
        return value->Value;
    return std::nullopt;
}

std::optional<QString> TRegistry::ReadString(const QString& Name) const {
    const std::optional<TRegValue> value = ReadValue(Name);
    // An integer value gives nullopt even though its Text holds the number in decimal.
    if (!value || value->Type == TRegDataType::rdInteger)
        return std::nullopt;
    return value->Text;
}

// Names in creation order, read afresh from the hive.
QStringList TRegistry::GetValueNames() const {
    if (!FKeyOpen)
        return {};
    return NamesInKey(FRootKey, FCurrentPath, [](const TKeyNode& Key, QStringList& Names) {
        for (const TValueNode& value : Key.Values)
            Names.append(value.Name);
    });
}

QStringList TRegistry::GetKeyNames() const {
    if (!FKeyOpen)
        return {};
    return NamesInKey(FRootKey, FCurrentPath, [](const TKeyNode& Key, QStringList& Names) {
        for (const auto& child : Key.Keys)
            Names.append(child->Name);
    });
}


TResult TRegistry::WriteString(const QString& Name, const QString& Value) {
    return WriteValue(Name, TRegValue{TRegDataType::rdString, Value, 0});
}

TResult TRegistry::WriteExpandString(const QString& Name, const QString& Value) {
    return WriteValue(Name, TRegValue{TRegDataType::rdExpandString, Value, 0});
}

TResult TRegistry::WriteInteger(const QString& Name, quint32 Value) {
    return WriteValue(Name, TRegValue{TRegDataType::rdInteger, QString::number(Value), Value});
}

// Normalizes the value first: an integer's Text becomes its Dword in decimal, and a string's Dword
// becomes 0. What is stored then matches what Parse reads back.
TResult TRegistry::WriteValue(const QString& Name, const TRegValue& Value) {
    if (TResult refused = RefuseWrite(); !refused)
        return refused;
    TRegValue stored = Value;
    if (stored.Type == TRegDataType::rdInteger)
        stored.Text = QString::number(stored.Dword);
    else
        stored.Dword = 0;
    const QStringList path = FCurrentPath.split(u'\\', Qt::SkipEmptyParts);
    // The path is taken from FCurrentPath before the lock; a key that another process deleted in
    // between gives stNotFound.
    return ModifyHive(FRootKey, [&](TKeyNode& Root, bool&) {
        TKeyNode* key = FindKey(Root, path);
        if (!key)
            return TResult::Failure(TStatus::stNotFound, QStringLiteral("The key %1 was deleted").arg(FCurrentPath));
        // An existing value keeps the case of its name, as on Windows.
        if (TValueNode* existing = FindValue(*key, Name))
            existing->Value = stored;
        else
            key->Values.push_back({Name, stored});
        return TResult::Ok();
    });
}

// Only the first name that matches, ignoring case, is removed. WriteValue and Parse never leave a
// second one.
TResult TRegistry::DeleteValue(const QString& Name) {
    if (TResult refused = RefuseWrite(); !refused)
        return refused;
    const QStringList path = FCurrentPath.split(u'\\', Qt::SkipEmptyParts);
    return ModifyHive(FRootKey, [&](TKeyNode& Root, bool&) {
        if (TKeyNode* key = FindKey(Root, path)) {
            for (auto it = key->Values.begin(); it != key->Values.end(); ++it) {
                if (it->Name.compare(Name, Qt::CaseInsensitive) == 0) {
                    key->Values.erase(it);
                    return TResult::Ok();
                }
            }
        }
        return TResult::Failure(TStatus::stNotFound, QStringLiteral("The value \"%1\" does not exist").arg(Name));
    });
}

}  // namespace Platform
