#include "platform/KnownFolders.h"

#include "platform/FilePaths.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <vector>

namespace Platform {
namespace {

// The variables that name folders of the user's own; ProgramData and the Windows folder are the machine's.
constexpr const char* UserFolderVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "TMPDIR"};

// An empty value counts as unset, and so does a relative one: it would depend on the current
// folder, and the XDG base-directory rules tell programs to ignore it.
QString FolderFromEnvironment(const char* Name) {
    const QString value = qEnvironmentVariable(Name);
    if (value.isEmpty() || !value.startsWith(u'/'))
        return {};
    return QDir::cleanPath(value);
}

// The owner of Folder or, while it does not exist, of the nearest folder above it: root would create
// the missing part there. Links are followed, as writing through them would.
std::optional<uint> OwnerOf(const QString& Folder) {
    QString path = Folder;
    for (;;) {
        struct stat info {};
        if (stat(QFile::encodeName(path).constData(), &info) == 0)
            return info.st_uid;
        if (errno != ENOENT || path == u"/")
            return std::nullopt;
        path = QFileInfo(path).path();
    }
}

std::optional<TReplacedFolder> ReplacedForRoot(const char* Name) {
    if (geteuid() != 0)
        return std::nullopt;
    const QString value = FolderFromEnvironment(Name);
    if (value.isEmpty())
        return std::nullopt;
    const std::optional<uint> owner = OwnerOf(value);
    if (!owner || *owner == 0)
        return std::nullopt;
    return TReplacedFolder{QString::fromLatin1(Name), value, *owner};
}

// A folder of the user's own from the environment, unless root must not use it.
QString UserFolderFromEnvironment(const char* Name) {
    return ReplacedForRoot(Name) ? QString() : FolderFromEnvironment(Name);
}

QString UserFolderOrDefault(const char* Name, const QString& Default) {
    const QString value = UserFolderFromEnvironment(Name);
    return value.isEmpty() ? QDir::cleanPath(Default) : value;
}

QString FolderOrDefault(const char* Name, const QString& Default) {
    const QString value = FolderFromEnvironment(Name);
    return value.isEmpty() ? QDir::cleanPath(Default) : value;
}

// XDG_DOCUMENTS_DIR="$HOME/Dokumente" in user-dirs.dirs (the desktop's localised folder names).
QString DocumentsFolderFromUserDirs() {
    QFile file(RoamingAppDataFolder() + QStringLiteral("/user-dirs.dirs"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QByteArray key = "XDG_DOCUMENTS_DIR=";
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.startsWith(key))
            continue;
        QString value = QString::fromUtf8(line.mid(key.size()));
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        if (value.startsWith(QStringLiteral("$HOME")))
            value = HomeFolder() + value.mid(5);
        if (!value.startsWith(u'/'))
            return {};
        return QDir::cleanPath(value);
    }
    return {};
}

}  // namespace

QString HomeFolder() {
    const QString home = UserFolderFromEnvironment("HOME");
    if (!home.isEmpty())
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return QDir::cleanPath(QFile::decodeName(found->pw_dir));
    return QStringLiteral("/");
}

QString RoamingAppDataFolder() {
    return UserFolderOrDefault("XDG_CONFIG_HOME", HomeFolder() + QStringLiteral("/.config"));
}

QString LocalAppDataFolder() {
    return UserFolderOrDefault("XDG_DATA_HOME", HomeFolder() + QStringLiteral("/.local/share"));
}

QString ProgramDataFolder() {
    return FolderOrDefault("BL_PROGRAMDATA", QStringLiteral("/var/lib"));
}

QString WindowsFolder() {
    return FolderOrDefault("BL_WINDIR", QStringLiteral("/usr"));
}

QString MachineConfigFolder() {
    return FolderOrDefault("BL_SYSCONFDIR", QStringLiteral("/etc"));
}

QString DocumentsFolder() {
    QString folder = UserFolderFromEnvironment("XDG_DOCUMENTS_DIR");
    if (folder.isEmpty())
        folder = DocumentsFolderFromUserDirs();
    if (folder.isEmpty())
        folder = HomeFolder() + QStringLiteral("/Documents");
    return QDir::cleanPath(folder);
}

// The documents folder always has a value on Linux (it falls back to ~/Documents), so the shell
// folder registry values Windows falls back to have no counterpart here.
QString PersonalFolder(TPersonalFolderType Type, const QString& Fallback) {
    QString folder;
    if (ExecutableFileName().compare(QLatin1String("Etk.exe"), Qt::CaseInsensitive) == 0) {
        TRegistry registry(TRegRootKey::rkCurrentUser);
        if (registry.OpenKeyReadOnly(ViewerRegistryKey() + QStringLiteral("\\BLPersonalDir")))
            folder = registry.ReadString(QStringLiteral("PersonalDir")).value_or(QString());
    }
    if (folder.isEmpty())
        folder = Type == TPersonalFolderType::pftMyDocuments ? DocumentsFolder() : LocalAppDataFolder();
    return folder.isEmpty() ? Fallback : folder;
}

QString UserTempFolder() {
    return UserFolderOrDefault("TMPDIR", QStringLiteral("/tmp"));
}

QList<TReplacedFolder> FoldersReplacedForRoot() {
    QList<TReplacedFolder> result;
    for (const char* name : UserFolderVariables)
        if (const std::optional<TReplacedFolder> replaced = ReplacedForRoot(name))
            result.append(*replaced);
    return result;
}

namespace {

// The binary cannot change while the process runs: read the link once.
const QByteArray& ExecutablePathBytes() {
    static const QByteArray path = [] {
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
        return length <= 0 ? QByteArray() : QByteArray(buffer.data(), length);
    }();
    return path;
}

}  // namespace

QString ExecutableFilePath() {
    static const QString path = QFile::decodeName(ExecutablePathBytes());
    return path;
}

bool ExecutablePathIsExact() {
    return QFile::encodeName(ExecutableFilePath()) == ExecutablePathBytes();
}

QString ExecutableFolder() {
    return ExcludeTrailingPathDelimiter(ExtractFilePath(ExecutableFilePath()));
}

QString ExecutableFileName() {
    return ExtractFileName(ExecutableFilePath());
}

QString ExecutableBaseName() {
    return ChangeFileExt(ExecutableFileName(), QString());
}

}  // namespace Platform
