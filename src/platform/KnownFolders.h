// KnownFolders.h: the folders the Windows design asks the shell for (roaming and local application
// data, ProgramData, the Windows folder, Documents, the temporary folder) and the running executable's
// own path. Each folder is read from its environment variable first (an empty or relative value counts
// as unset), then the Linux default. Every folder is returned WITHOUT a trailing "/" ("/" itself stays
// "/"). Any thread; nothing throws; nothing is created on disk.
// Run as root with another user's environment (sudo -E), the user's folders are not used: files root
// creates there would be root's, and the user could no longer change them. See FoldersReplacedForRoot.
#pragma once
#include <QList>
#include <QString>

namespace Platform {

QString HomeFolder();            // $HOME, else the effective user's home folder (getpwuid)
QString RoamingAppDataFolder();  // $XDG_CONFIG_HOME, else ~/.config
QString LocalAppDataFolder();    // $XDG_DATA_HOME, else ~/.local/share
QString ProgramDataFolder();     // $BL_PROGRAMDATA, else /var/lib
QString WindowsFolder();         // $BL_WINDIR, else /usr
// $XDG_DOCUMENTS_DIR, else XDG_DOCUMENTS_DIR from user-dirs.dirs in the roaming folder (as the
// desktop writes it, e.g. "$HOME/Dokumente"), else ~/Documents.
QString DocumentsFolder();
// The user's temporary path (GetTempPath): $TMPDIR, else /tmp. The program's own temporary folder
// with its "BLTemp" override and write probe is built on top of this elsewhere.
QString UserTempFolder();

// Where the user's own files of the catalogue live: the native configuration's user folder and the
// failure log. Values as "VIEWER\LOCALFILESLOCATIONTYPE" maps them.
enum class TPersonalFolderType : int { pftMyDocuments = 0, pftAppData = 1 };
// The registry value "PersonalDir" under HKEY_CURRENT_USER "SOFTWARE\Brenlow\Viewer\BLPersonalDir"
// when this program is "Etk.exe" (any case) and the value is set; else Documents or the local
// application data by Type; an empty result gives Fallback.
QString PersonalFolder(TPersonalFolderType Type, const QString& Fallback);

// A folder from the environment that the folders above do not use: the effective user is root and
// the folder (or, while it does not exist, the nearest folder above it) belongs to another user. Root's
// own folders are used instead, as if the variable were unset. Folders root owns are used as given.
struct TReplacedFolder {
    QString Variable;  // "XDG_CONFIG_HOME"
    QString Folder;    // its value
    uint Owner = 0;    // the user the folder belongs to
};
// Empty unless the effective user is root; callers log each entry once.
QList<TReplacedFolder> FoldersReplacedForRoot();

// The running binary with symbolic links resolved (/proc/self/exe); empty when it cannot be read.
QString ExecutableFilePath();
QString ExecutableFolder();     // its folder
// Whether the running binary's path reads back exactly: Linux paths are bytes, and a folder name that
// is not valid UTF-8 decodes with U+FFFD in its place, so nothing beside the program can be named.
bool ExecutablePathIsExact();
QString ExecutableFileName();   // "file name with extension": "RQCatalog"
QString ExecutableBaseName();   // the file name without its extension: "RQCatalog"

}  // namespace Platform
