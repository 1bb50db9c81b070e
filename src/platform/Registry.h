// Registry.h: the registry of this system on Linux, a small store of our own. HKEY_CURRENT_USER is
// read and written, HKEY_LOCAL_MACHINE is read-only. Each hive is one text file; every change is a
// read-modify-write under an flock of the hive's lock file and replaces the file atomically
// with the one atomic writer (AtomicFile.h), so concurrent processes never see half a file and never
// lose a value another process wrote: each change re-reads the hive under the lock, so an object kept
// open never writes back what it read earlier. Key and value names compare without regard to case and keep the case
// they were created with. Nothing here throws: failures come back as TResult (stNotFound for a missing
// key or value, stAccessDenied for HKEY_LOCAL_MACHINE, a read-only key or an OS refusal, stInvalid for
// a value operation without an open key or a path without a name, stLocked when the hive stayed
// locked, stFailed for other I/O failures). A TRegistry object
// belongs to one thread at a time; any number of objects may work on one hive at once.
#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include "platform/Result.h"

namespace Platform {

enum class TRegRootKey : int { rkCurrentUser = 0, rkLocalMachine = 1 };

// The Windows numbers of the value types (REG_SZ, REG_EXPAND_SZ, REG_DWORD); stored as such.
enum class TRegDataType : quint32 { rdString = 1, rdExpandString = 2, rdInteger = 4 };

struct TRegValue {
    TRegDataType Type = TRegDataType::rdString;
    QString Text;       // the data of rdString and rdExpandString; the decimal text for rdInteger
    quint32 Dword = 0;  // the data of rdInteger; 0 for the string types
};

// The viewer's own key, below the user's and the machine's hive: "SOFTWARE\Brenlow\Viewer".
QString ViewerRegistryKey();

// The folder that holds a hive: $BL_REGISTRY_ROOT/HKCU and /HKLM when BL_REGISTRY_ROOT is set, else
// ${XDG_CONFIG_HOME:-~/.config}/Brenlow/registry and /etc/Brenlow/registry.
QString RegistryHiveFolder(TRegRootKey RootKey);

// Key paths are written Windows-style ("SOFTWARE\Brenlow\Viewer\DebugLog"). A path that begins with
// a backslash starts at the root; any other path is relative to the open key (to the root when no
// key is open), as TRegistry does. Empty components ("a\\b", a trailing backslash) are ignored.
class TRegistry {
public:
    explicit TRegistry(TRegRootKey RootKey = TRegRootKey::rkCurrentUser);

    TRegRootKey RootKey() const { return FRootKey; }
    void SetRootKey(TRegRootKey Value);  // closes the open key
    // The open key's path from the root, as the names were created; empty when none is open.
    QString CurrentPath() const { return FCurrentPath; }
    bool HasCurrentKey() const { return FKeyOpen; }
    bool ReadOnly() const { return FReadOnly; }

    // Opens Key; with CanCreate, creates it and its missing parents (not in HKEY_LOCAL_MACHINE).
    TResult OpenKey(const QString& Key, bool CanCreate);
    TResult OpenKeyReadOnly(const QString& Key);
    void CloseKey();

    bool KeyExists(const QString& Key) const;
    TResult CreateKey(const QString& Key);
    // Deletes Key with all its subkeys and values. Deleting the open key closes it.
    TResult DeleteKey(const QString& Key);

    // The rest works on the open key. Value names compare without regard to case; "" is the
    // unnamed default value.
    bool ValueExists(const QString& Name) const;
    std::optional<TRegValue> ReadValue(const QString& Name) const;
    // The text of a rdString or rdExpandString value; nothing for a missing value or another type.
    std::optional<QString> ReadString(const QString& Name) const;
    // Names in the order they were created; empty when no key is open or the key is gone.
    QStringList GetValueNames() const;
    QStringList GetKeyNames() const;

    TResult WriteString(const QString& Name, const QString& Value);
    TResult WriteExpandString(const QString& Name, const QString& Value);
    TResult WriteInteger(const QString& Name, quint32 Value);  // REG_DWORD
    TResult WriteValue(const QString& Name, const TRegValue& Value);
    TResult DeleteValue(const QString& Name);

private:
    QStringList ResolvePath(const QString& Key) const;
    TResult RefuseWrite() const;

    TRegRootKey FRootKey = TRegRootKey::rkCurrentUser;
    QString FCurrentPath;         // the open key's path, backslash-separated
    bool FKeyOpen = false;
    bool FReadOnly = false;       // opened with OpenKeyReadOnly
};

}  // namespace Platform
