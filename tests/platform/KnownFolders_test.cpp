/*
 * Tests the known-folder lookups. The Folders table ties each lookup to the environment variable
 * that overrides it, and the tests walk it. A set absolute value wins with trailing slashes
 * trimmed, and an empty or relative value gives a default below HOME or a fixed system path.
 * Documents also follows the user-dirs.dirs file, and the executable's path is resolved through
 * links in a helper process. Under root, folders of other users found in the environment are
 * replaced and reported by FoldersReplacedForRoot.
 */
#include "TestSupport.h"
#include "platform/KnownFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <functional>

#include <pwd.h>
#include <unistd.h>

using namespace Platform;

namespace {

// One row per lookup: a trace label, the variable that overrides it, and the function to call.
struct TFolder {
    const char* Name;
    const char* Variable;
    std::function<QString()> Read;
};

// HomeFolder has no row in the defaults test, so only the override and root tests reach it.
const TFolder Folders[] = {
    {"roaming application data", "XDG_CONFIG_HOME", RoamingAppDataFolder},
    {"local application data", "XDG_DATA_HOME", LocalAppDataFolder},
    {"ProgramData", "BL_PROGRAMDATA", ProgramDataFolder},
    {"Windows folder", "BL_WINDIR", WindowsFolder},
    {"Documents", "XDG_DOCUMENTS_DIR", DocumentsFolder},
    {"user's temporary folder", "TMPDIR", UserTempFolder},
    {"home", "HOME", HomeFolder},
};

}  // namespace

TEST(KnownFolders, EnvironmentVariableComesFirstWithoutTrailingSlash) {
    TTempEnvironment environment;
    for (const TFolder& folder : Folders) {
        SCOPED_TRACE(folder.Name);
        // Each variable gets its own absolute target; read back after adding two slashes,
        // .../set/TMPDIR// must still give .../set/TMPDIR.
        const QString target = environment.FilePath(QStringLiteral("set/%1").arg(folder.Variable));
        environment.Set(folder.Variable, target);
        EXPECT_EQ(folder.Read(), target);
        environment.Set(folder.Variable, target + "//");
        EXPECT_EQ(folder.Read(), target);
    }
}

// The defaults below HOME use env's home folder, while ProgramData, the Windows folder and TMPDIR
// fall back to fixed system paths.
TEST(KnownFolders, DefaultsApplyWhenTheVariableIsEmptyOrRelative) {
    TTempEnvironment environment;
    const QString home = environment.FilePath("home");
    struct Row { const char* Variable; QString Default; };
    const Row rows[] = {
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"BL_PROGRAMDATA", "/var/lib"},
        {"BL_WINDIR", "/usr"},
        {"XDG_DOCUMENTS_DIR", home + "/Documents"},
        {"TMPDIR", "/tmp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Variable);
        // Finds the table row by variable name; the ASSERT stops a row that names a variable the
        // table lacks.
        const TFolder* folder = nullptr;
        for (const TFolder& candidate : Folders)
            if (QByteArray(candidate.Variable) == row.Variable)
                folder = &candidate;
        ASSERT_NE(folder, nullptr);
        // Both the empty value and a relative path must give the same default.
        for (const QString& value : {QString(), u"relative/folder"_qs}) {
            SCOPED_TRACE(value.toStdString());
            environment.Set(row.Variable, value);
            EXPECT_EQ(folder->Read(), row.Default);
        }
    }
}

// With the variable emptied, DocumentsFolder reads XDG_DOCUMENTS_DIR from config/user-dirs.dirs.
// $HOME expands to env's home and a trailing slash is dropped. Comments and other entries are
// skipped, and a relative entry or no entry leaves the home/Documents default.
TEST(KnownFolders, DocumentsFolderFollowsTheDesktopsUserDirs) {
    TTempEnvironment environment;
    environment.Set("XDG_DOCUMENTS_DIR", "");
    const QString userDirs = environment.FilePath("config/user-dirs.dirs");
    struct Row { const char* Name; QByteArray Line; QString Expected; };
    const Row rows[] = {
        {"home-relative", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", environment.FilePath("home/Dokumente")},
        {"absolute", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", "/srv/docs"},
        {"relative entry is ignored", "XDG_DOCUMENTS_DIR=\"docs\"\n", environment.FilePath("home/Documents")},
        {"no entry", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n", environment.FilePath("home/Documents")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row overwrites the file, so only its own lines are read.
        WriteBytes(userDirs, row.Line);
        EXPECT_EQ(DocumentsFolder(), row.Expected);
    }
}

// Copies a helper under each row's name, starts it through a link in another folder, and compares
// the name=value lines it prints against the real copy's canonical path.
TEST(KnownFolders, ExecutableIsFoundThroughSymbolicLinks) {
    TTempEnvironment environment;
    // BL_HELPERS_DIR is a string literal joined at compile time with the helper's name.
    const QString helper = QStringLiteral(BL_HELPERS_DIR "/platform_known_folders");
    ASSERT_TRUE(QFile::exists(helper));
    struct Row { const char* Name; QString FileName; QString BaseName; };
    const Row rows[] = {
        {"the launcher's name", "RQCatalog", "RQCatalog"},
        {"a name with extension", "Viewer.bin", "Viewer"},
        {"a folder and name with blanks and umlauts", u"Kataloge Ü/Mein Katalog"_qs, u"Mein Katalog"_qs},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // QFileInfo splits the row's name into folder and file: for RQCatalog, path() is ".",
        // giving app0/.; for the third row, the binary lands in app2/Kataloge Ü/Mein Katalog.
        const QString folder = environment.FilePath(QStringLiteral("app%1/").arg(index)) +
                               QFileInfo(row.FileName).path();
        const QString binary = folder + "/" + QFileInfo(row.FileName).fileName();
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(helper, binary));
        // Started through a link in another folder: the link is resolved to the real file.
        const QString link = environment.FilePath(QStringLiteral("link%1").arg(index++));
        ASSERT_TRUE(QFile::link(binary, link));

        QProcess process;
        process.start(link, {});
        // A timeout of 30 s or a nonzero exit fails the row before any output is parsed.
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitCode(), 0);
        QMap<QString, QString> values;
        // Splits each line at its first '=': section 0 is the key, section 1 onward the value.
        for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            values.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
        // The expected folder is canonical, so every reported path must be fully resolved, the
        // link and any linked parts of env's path alike.
        const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
        EXPECT_EQ(values.value("ExecutableFilePath"), canonicalFolder + "/" + QFileInfo(row.FileName).fileName());
        EXPECT_EQ(values.value("ExecutableFolder"), canonicalFolder);
        EXPECT_EQ(values.value("ExecutableFileName"), QFileInfo(row.FileName).fileName());
        // The base name drops the extension: Viewer.bin gives Viewer.
        EXPECT_EQ(values.value("ExecutableBaseName"), row.BaseName);
    }
}

// The test binary itself must report a canonical, executable path named platform_tests.
TEST(KnownFolders, ThisProcessKnowsItsOwnBinary) {
    const QString path = ExecutableFilePath();
    EXPECT_TRUE(QFileInfo(path).isExecutable());
    EXPECT_EQ(path, QFileInfo(path).canonicalFilePath());
    EXPECT_EQ(ExecutableFileName(), "platform_tests");
}

// sudo -E hands root the user's HOME and XDG_* folders; files root created there would be root's and
// no longer the user's to change. Root then uses its own account's folders, and says which it replaced.
TEST(KnownFolders, RootDoesNotUseFoldersOfAnotherUserFromTheEnvironment) {
    // Giving a folder to another owner needs chown with privilege, so the test is skipped
    // otherwise.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder to another user";
    constexpr uint Nobody = 65534;
    TTempEnvironment environment;
    const QString home = environment.FilePath("home");
    const QString foreign = environment.FilePath("alice");
    // alice and alice/.config become Nobody's: the folders root must not use.
    ASSERT_TRUE(QDir().mkpath(foreign + "/.config"));
    for (const QString& folder : {foreign, foreign + "/.config"})
        ASSERT_EQ(chown(QFile::encodeName(folder).constData(), Nobody, Nobody), 0);
    // A folder root owns itself, which root may keep using.
    const QString rootOwned = environment.FilePath("root-owned");
    ASSERT_TRUE(QDir().mkpath(rootOwned));
    const QString linkToForeign = environment.FilePath("link-to-alice");
    ASSERT_TRUE(QFile::link(foreign, linkToForeign));
    // Root's own home comes from the password database and is expected whenever HOME names another
    // user's folder.
    const passwd* account = getpwuid(0);
    ASSERT_NE(account, nullptr);
    const QString rootHome = QDir::cleanPath(QFile::decodeName(account->pw_dir));

    struct Row {
        const char* Name;
        const char* Variable;
        QString Value;
        std::function<QString()> Read;
        QString Expected;
        bool Replaced;
    };
    // Replaced rows expect the variable's default, built from the home set per row. The two
    // root-owned rows keep their value, even a subfolder that does not exist yet.
    const Row rows[] = {
        {"roaming folder of another user", "XDG_CONFIG_HOME", foreign + "/.config", RoamingAppDataFolder, home + "/.config", true},
        {"local folder of another user", "XDG_DATA_HOME", foreign, LocalAppDataFolder, home + "/.local/share", true},
        {"Documents of another user", "XDG_DOCUMENTS_DIR", foreign, DocumentsFolder, home + "/Documents", true},
        {"temporary folder of another user", "TMPDIR", foreign, UserTempFolder, "/tmp", true},
        {"home of another user", "HOME", foreign, HomeFolder, rootHome, true},
        // Root would create the missing folders inside the other user's folder.
        {"missing folder inside another user's", "XDG_CONFIG_HOME", foreign + "/.config/new/deeper", RoamingAppDataFolder,
         home + "/.config", true},
        {"link to another user's folder", "XDG_DATA_HOME", linkToForeign, LocalAppDataFolder, home + "/.local/share", true},
        {"folder root owns", "XDG_CONFIG_HOME", rootOwned, RoamingAppDataFolder, rootOwned, false},
        {"missing folder inside one root owns", "XDG_DATA_HOME", rootOwned + "/new", LocalAppDataFolder, rootOwned + "/new",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row sets HOME to env's home and one variable, so exactly one replacement can be
        // reported.
        TTempEnvironment rowEnvironment;
        rowEnvironment.Set("HOME", home);
        rowEnvironment.Set(row.Variable, row.Value);
        EXPECT_EQ(row.Read(), row.Expected);
        // Read after the lookup; each entry holds the variable, the value as given (the link path,
        // not its target, for the link row) and the owner found.
        const QList<TReplacedFolder> replaced = FoldersReplacedForRoot();
        if (row.Replaced) {
            ASSERT_EQ(replaced.size(), 1);
            EXPECT_EQ(replaced[0].Variable, QString::fromLatin1(row.Variable));
            EXPECT_EQ(replaced[0].Folder, row.Value);
            EXPECT_EQ(replaced[0].Owner, Nobody);
        } else {
            EXPECT_TRUE(replaced.isEmpty());
        }
    }
}
