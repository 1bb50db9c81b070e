/*
 * Tests the repair that opens the shared log folder and its log files to the group "users" through
 * POSIX ACLs. The repair creates the folder and an empty start-up log. It gives the folder a
 * "users" entry in both its access and default ACLs, sets the sticky bit, and grants read and
 * write to log files whose names match its patterns. Helper functions read ACLs through libacl and
 * report the effective "users" bits after the mask. The fixture skips on machines without that
 * group. Two tests need root: they start a helper program as another user or with another user's
 * environment and inspect what it printed and created. Further tests check how trustee names map
 * to SIDs and to Unix entries.
 */
#include "app/RQLogFilesACL.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "StartupTestSupport.h"
#include "TestSupport.h"
#include "platform/Acl.h"

namespace {

// A separate program started in child processes. Its first argument chooses what runs ("acl" or
// "all"), and it prints key=value lines that the tests search.
QString Helper() { return QStringLiteral(BL_HELPERS_DIR "/startup_startchecks"); }

// (gid_t)-1 stands for "no such group"; SetUp skips the tests on that value.
gid_t UsersGid() {
    const group* users = getgrnam("users");
    return users ? users->gr_gid : static_cast<gid_t>(-1);
}

// The permission bits the named-group entry for "users" grants (limited by the mask), nullopt when
// there is no such entry.
std::optional<unsigned> UsersEntry(const QString& Path, acl_type_t Type = ACL_TYPE_ACCESS) {
    // nullopt is also returned when the ACL cannot be read.
    acl_t acl = acl_get_file(QFile::encodeName(Path).constData(), Type);
    if (!acl)
        return std::nullopt;
    std::optional<unsigned> result;
    // Starts with all bits, so without a mask entry the group entry's bits stand unchanged.
    unsigned mask = 7;
    acl_entry_t entry = nullptr;
    // acl_get_entry returns 1 while there is an entry, so the loop stops at the end of the list or
    // on an error.
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        acl_get_tag_type(entry, &tag);
        acl_permset_t permissions = nullptr;
        acl_get_permset(entry, &permissions);
        // The read, write and execute bits are packed as 4, 2 and 1; read with write gives 6.
        const unsigned bits = (acl_get_perm(permissions, ACL_READ) == 1 ? 4u : 0u) |
                              (acl_get_perm(permissions, ACL_WRITE) == 1 ? 2u : 0u) |
                              (acl_get_perm(permissions, ACL_EXECUTE) == 1 ? 1u : 0u);
        if (tag == ACL_MASK)
            mask = bits;
        // The mask entry may come before or after the group entry, so it is applied only after the
        // loop.
        if (tag != ACL_GROUP)
            continue;
        // The qualifier is an allocated copy, so it is freed with acl_free on every group entry,
        // matching or not.
        auto* gid = static_cast<gid_t*>(acl_get_qualifier(entry));
        if (gid && *gid == UsersGid())
            result = bits;
        acl_free(gid);
    }
    acl_free(acl);
    // A group entry of rwx (7) under a mask of rw- (6) yields 6.
    if (result)
        *result &= mask;
    return result;
}

// The whole ACL as getfacl would print it, to see that nothing changed.
QString AclText(const QString& Path) {
    acl_t acl = acl_get_file(QFile::encodeName(Path).constData(), ACL_TYPE_ACCESS);
    if (!acl)
        return QStringLiteral("<no acl>");
    char* text = acl_to_text(acl, nullptr);
    const QString result = QString::fromUtf8(text);
    acl_free(text);
    acl_free(acl);
    return result;
}

// Uses lstat, so a planted link is examined itself and not its target. On failure the zeroed
// struct is returned.
struct stat LStat(const QString& Path) {
    struct stat info {};
    lstat(QFile::encodeName(Path).constData(), &info);
    return info;
}

class TRQLogFilesACLTest : public testing::Test {
protected:
    void SetUp() override {
        if (UsersGid() == static_cast<gid_t>(-1))
            GTEST_SKIP() << "this machine has no group \"users\"";
    }
    QString Folder() const { return FEnv.FilePath(QStringLiteral("programdata/Orvanta")); }
    bool Run() {
        // Warnings are collected so that tests can count them and check their text.
        TRQLogFilesACL repair(Folder(), [this](const QString& Text) { FWarnings.append(Text); });
        return repair.CheckAndSetRQLogFilesACL();
    }

    TTempEnvironment FEnv;
    QStringList FWarnings;
};

TEST_F(TRQLogFilesACLTest, FreshFolderAndStartupLogAreCreatedAndOpenedToUsers) {
    ASSERT_FALSE(QFileInfo::exists(Folder()));
    EXPECT_TRUE(Run());
    const QString startupLog = Folder() + QStringLiteral("/RQCore-Startup.log");
    EXPECT_TRUE(QFileInfo(startupLog).isFile());
    EXPECT_EQ(QFileInfo(startupLog).size(), 0);
    EXPECT_EQ(UsersEntry(Folder()), 7u);
    // The default ACL entry is what makes log files created later by any member writable without
    // another repair.
    EXPECT_EQ(UsersEntry(Folder(), ACL_TYPE_DEFAULT), 7u) << "new log files inherit the entry";
    EXPECT_TRUE(LStat(Folder()).st_mode & S_ISVTX) << "nobody may remove or rename another user's log";
    EXPECT_EQ(UsersEntry(startupLog), 6u) << "files get read and write, no execute";
    EXPECT_EQ(FWarnings, QStringList());
}

TEST_F(TRQLogFilesACLTest, LogFilesMatchingThePatternsAreGrantedWhatUsersLack) {
    struct TRow {
        const char* Name;
        bool Repaired;
    };
    // The rows expect names beginning with launcher-error, launcher-output or RQCore and ending in
    // .log to be repaired. other.log and a .txt file are expected to get no "users" entry at all.
    const TRow rows[] = {
        {"launcher-error-2.log", true},
        {"launcher-output.log", true},
        {"RQCore-1.log", true},
        {"RQCORE-2.LOG", true},  // the patterns match without regard to case, as on Windows
        {"other.log", false},
        {"RQCore-1.txt", false},
    };
    QDir().mkpath(Folder());
    for (const TRow& row : rows)
        WriteBytes(Folder() + u'/' + QLatin1String(row.Name), "line\n");
    EXPECT_TRUE(Run());
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::optional<unsigned> entry = UsersEntry(Folder() + u'/' + QLatin1String(row.Name));
        // Repaired files carry a named "users" entry of 6; the others are expected to have no such
        // entry.
        EXPECT_EQ(entry, row.Repaired ? std::optional<unsigned>(6u) : std::nullopt);
    }
    EXPECT_EQ(FWarnings, QStringList());
}

TEST_F(TRQLogFilesACLTest, FileThatUsersMayAlreadyWriteIsNotTouched) {
    QDir().mkpath(Folder());
    const QString log = Folder() + QStringLiteral("/launcher-error.log");
    WriteBytes(log, "x");
    QString msg;
    // The file is granted first; the check then reports need and get both as 6, printed as eight
    // hex digits.
    ASSERT_TRUE(TRQLogFilesACL::GrantUsersRights(log, msg)) << msg.toStdString();
    EXPECT_TRUE(TRQLogFilesACL::HasUserRights(log, msg));
    EXPECT_EQ(msg, QStringLiteral("Need vs Get: 00000006 <-> 00000006"));
    // ctime changes with every change of mode or ACL. Equal seconds and nanoseconds after the run
    // therefore show that the repair wrote nothing to the file.
    const struct stat before = LStat(log);
    EXPECT_TRUE(Run());
    const struct stat after = LStat(log);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

TEST_F(TRQLogFilesACLTest, MissingRightsAreReportedAsNeedVersusGet) {
    QDir().mkpath(Folder());
    const QString log = Folder() + QStringLiteral("/RQCore-1.log");
    WriteBytes(log, "x");
    // Mode 0644 with the group set to "users": the group gets read only (4) against the needed 6,
    // so the check fails.
    ASSERT_TRUE(QFile::setPermissions(log, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ReadOther));
    ASSERT_EQ(chown(QFile::encodeName(log).constData(), static_cast<uid_t>(-1), UsersGid()), 0);
    QString msg;
    EXPECT_FALSE(TRQLogFilesACL::HasUserRights(log, msg));
    EXPECT_EQ(msg, QStringLiteral("Need vs Get: 00000006 <-> 00000004"));
    // A missing path also returns false, with a message that names the path.
    EXPECT_FALSE(TRQLogFilesACL::HasUserRights(Folder() + QStringLiteral("/missing.log"), msg));
    EXPECT_EQ(msg, QStringLiteral("File or Directory not found: ") + Folder() + QStringLiteral("/missing.log"));
}

// The repair may run as root in a folder every member of "users" writes to. Whatever such a member
// plants under a log file's name must be skipped (and logged), never its target changed.
TEST_F(TRQLogFilesACLTest, PlantedEntriesAreSkippedAndLoggedWithoutTouchingTheirTarget) {
    enum class TPlant { pSymlink, pDanglingSymlink, pFifo, pHardLink };
    struct TRow {
        const char* Name;
        TPlant Plant;
        bool TargetIsFolder;
    };
    const TRow rows[] = {
        {"RQCore-Startup.log", TPlant::pSymlink, false},
        {"RQCore-Startup.log", TPlant::pDanglingSymlink, false},
        {"launcher-error-1.log", TPlant::pSymlink, false},
        {"RQCore-folder.log", TPlant::pSymlink, true},
        {"launcher-output-1.log", TPlant::pFifo, false},
        {"RQCore-2.log", TPlant::pHardLink, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // Both the log tree and the target are removed for each row, so no plant from an earlier
        // row stays in place.
        QDir(FEnv.FilePath(QStringLiteral("programdata"))).removeRecursively();
        QDir(FEnv.FilePath(QStringLiteral("victim"))).removeRecursively();
        FWarnings.clear();
        // A folder already open to "users", as the first start left it.
        QDir().mkpath(Folder());
        QString msg;
        // The folder is opened to "users" first, as a first start would leave it, before anything
        // is planted.
        ASSERT_TRUE(TRQLogFilesACL::GrantUsersRights(Folder(), msg)) << msg.toStdString();
        const QString planted = Folder() + u'/' + QLatin1String(row.Name);
        const QString target = FEnv.FilePath(row.TargetIsFolder ? QStringLiteral("victim/folder") : QStringLiteral("victim/secret"));
        // For the dangling symlink nothing is written, so the link points at a path that does not
        // exist.
        if (row.TargetIsFolder)
            QDir().mkpath(target);
        else if (row.Plant != TPlant::pDanglingSymlink)
            WriteBytes(target, "secret");
        switch (row.Plant) {
        case TPlant::pSymlink:
        case TPlant::pDanglingSymlink:
            ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(planted).constData()), 0);
            break;
        case TPlant::pFifo:
            ASSERT_EQ(mkfifo(QFile::encodeName(planted).constData(), 0666), 0);
            break;
        case TPlant::pHardLink:
            ASSERT_EQ(link(QFile::encodeName(target).constData(), QFile::encodeName(planted).constData()), 0);
            break;
        }
        // The target's ACL is recorded before the run, so any change the repair makes through the
        // plant shows up.
        const QString targetAcl = AclText(target);

        const bool result = Run();

        // Only a planted entry under the start-up log's own name fails the run, since that log
        // cannot be made; other plants are skipped and the run still succeeds.
        EXPECT_EQ(result, QLatin1String(row.Name) != QLatin1String("RQCore-Startup.log"));
        EXPECT_EQ(AclText(target), targetAcl);
        if (row.Plant == TPlant::pDanglingSymlink)
            EXPECT_FALSE(QFileInfo::exists(target)) << "nothing is created through a link";
        else
            EXPECT_EQ(UsersEntry(target), std::nullopt);
        // Exactly one warning per row: it starts with the planted path and ends with ", skipped".
        ASSERT_EQ(FWarnings.size(), 1) << FWarnings.join(u'\n').toStdString();
        EXPECT_TRUE(FWarnings[0].startsWith(planted)) << FWarnings[0].toStdString();
        EXPECT_TRUE(FWarnings[0].endsWith(QStringLiteral(", skipped"))) << FWarnings[0].toStdString();
    }
}

TEST(TRQLogFilesACL, TrusteeToSidKnowsTheBuiltInNamesExactly) {
    struct TRow {
        const char* Name;
        const char* Sid;
    };
    // Only the exact built-in names map to a SID. Lowercase "users" and "Administrators" give an
    // empty string, and a SID string maps to itself.
    const TRow rows[] = {
        {"Everyone", "S-1-1-0"},     {"Local", "S-1-2-0"},         {"LocalUsers", "S-1-5-113"},
        {"AuthUsers", "S-1-5-11"},   {"Users", "S-1-5-32-545"},    {"MainUsers", "S-1-5-32-547"},
        {"S-1-5-32-544", "S-1-5-32-544"}, {"users", ""},           {"Administrators", ""},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TRQLogFilesACL::TrusteeToSid(QLatin1String(row.Name)), QLatin1String(row.Sid));
    }
}

TEST_F(TRQLogFilesACLTest, OtherTrusteesMapToTheirUnixCounterparts) {
    QDir().mkpath(Folder());
    const QString log = Folder() + QStringLiteral("/RQCore-1.log");
    WriteBytes(log, "x");
    ASSERT_TRUE(QFile::setPermissions(log, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QString msg;
    ASSERT_TRUE(TRQLogFilesACL::GrantRights(log, QStringLiteral("Everyone"), Platform::AclRead, false, msg));
    // The file starts at 0600; granting Everyone read sets the "other" bits to 4 and leaves the
    // group untouched.
    EXPECT_EQ(LStat(log).st_mode & 07, 04u) << "Everyone is the \"other\" entry";
    // MainUsers has a SID but no Unix group stands for it, so the grant fails. An unknown name
    // fails with a "no such group" message.
    EXPECT_FALSE(TRQLogFilesACL::GrantRights(log, QStringLiteral("MainUsers"), Platform::AclRead, false, msg));
    EXPECT_EQ(msg, QStringLiteral("No Unix group stands for the SID S-1-5-32-547"));
    EXPECT_FALSE(TRQLogFilesACL::GrantRights(log, QStringLiteral("no-such-group-here"), Platform::AclRead, false, msg));
    EXPECT_EQ(msg, QStringLiteral("no such group: no-such-group-here"));
}

// A folder outside the test's private temporary tree, so another user can reach it.
class TSharedFolder {
public:
    // Mode 0755, so the unprivileged user can pass through and list the folder.
    TSharedFolder() { QFile::setPermissions(FDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                            QFileDevice::ExeOther); }
    QString Path() const { return FDir.path(); }

private:
    // Under /tmp rather than the test's temporary tree, which the other user cannot reach.
    QTemporaryDir FDir{QStringLiteral("/tmp/startup-shared-XXXXXX")};
};

// The first element is the program and the rest are its arguments. stdout and stderr are joined so
// the caller can search both.
QString RunHelper(const QStringList& Program, const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(Environment);
    process.start(Program.first(), Program.mid(1));
    if (!process.waitForFinished(30000))
        return QStringLiteral("<helper did not end>");
    return QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError());
}

TEST_F(TRQLogFilesACLTest, GrantRefusedToAnotherUsersFileIsAWarningAndTheRepairGoesOn) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the repair as an unprivileged member of \"users\"";
    TSharedFolder shared;
    const QString folder = shared.Path() + QStringLiteral("/Orvanta");
    QDir().mkpath(folder);
    QString msg;
    // Both the log folder and its parent are opened to "users", so the unprivileged helper can
    // reach the folder and create files in it.
    ASSERT_TRUE(TRQLogFilesACL::GrantUsersRights(folder, msg)) << msg.toStdString();
    ASSERT_TRUE(TRQLogFilesACL::GrantUsersRights(shared.Path(), msg)) << msg.toStdString();
    const QString rootsLog = folder + QStringLiteral("/launcher-error-2.log");
    WriteBytes(rootsLog, "x");
    // The file belongs to root with mode 0604, so the other user may not change its ACL; the
    // expected warning is acl_set_fd failing with "Operation not permitted".
    QFile::setPermissions(rootsLog, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    // setpriv runs the helper with uid and gid 65534 and "users" as its only supplementary group.
    const QString output = RunHelper({QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                      QStringLiteral("--groups=%1").arg(UsersGid()), Helper(), QStringLiteral("acl"), folder});
    EXPECT_TRUE(output.contains(QStringLiteral("warning=Error calling acl_set_fd ") + rootsLog +
                                QStringLiteral(": Operation not permitted\n")))
        << output.toStdString();
    // The start-up log the unprivileged user created is theirs, and opened to "users".
    EXPECT_TRUE(output.contains(QStringLiteral("result=1\n"))) << output.toStdString();
    // The start-up log's owner 65534 shows that the helper itself created it.
    EXPECT_EQ(LStat(folder + QStringLiteral("/RQCore-Startup.log")).st_uid, 65534u);
}

// Started as root through "sudo -E", the process has the user's HOME, XDG folders and TMPDIR. Files
// root created there would belong to root, and the user could no longer change or remove them.
TEST_F(TRQLogFilesACLTest, StartedAsRootWithAnotherUsersEnvironmentLeavesNoRootFileInTheirHome) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    TSharedFolder shared;
    const QString home = shared.Path() + QStringLiteral("/home");
    for (const char* sub : {"", "/.config", "/.local/share", "/tmp", "/runtime"})
        QDir().mkpath(home + QLatin1String(sub));
    // The iterator takes the name chown, so the function is called as ::chown. It lists the
    // subfolders made above, while the home folder itself is changed separately.
    QDirIterator chown(home, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
    while (chown.hasNext())
        ASSERT_EQ(::chown(QFile::encodeName(chown.next()).constData(), 65534, 65534), 0);
    // A catalogue whose version.txt differs in case, so the check also writes a log line.
    const QString catalog = FEnv.FilePath(QStringLiteral("catalog"));
    WriteBytes(catalog + QStringLiteral("/Version.txt"), "Version\n7.24.2.1234\n");
    QDir().mkpath(catalog + QStringLiteral("/lib"));
    WriteZip(catalog + QStringLiteral("/lib/brenlow_plugin_javaviewer_demo.jar"),
             {{QStringLiteral("META-INF/brenlow_plugin_info.xml"),
               "<P><RequiredInternalAppName>viewer</RequiredInternalAppName><BuildId>viewer_7.24.2.1234</BuildId></P>"}});

    // Every variable root would inherit through sudo -E points into the other user's home.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    // "all" runs both the version check and the ACL repair; their results appear as version= and
    // acl= lines.
    const QString output = RunHelper({Helper(), QStringLiteral("all"), catalog}, environment);
    EXPECT_TRUE(output.contains(QStringLiteral("version=1\n"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("acl=1\n"))) << output.toStdString();
    // The start-up log is still made under the test environment's programdata folder, outside the
    // home folder.
    EXPECT_TRUE(QFileInfo(FEnv.FilePath(QStringLiteral("programdata/Orvanta/RQCore-Startup.log"))).isFile());

    QStringList rootsFiles;
    // System also lists FIFOs and sockets, and LStat reads a link's own owner, so every kind of
    // entry root could leave behind is counted.
    QDirIterator entries(home, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString entry = entries.next();
        if (LStat(entry).st_uid == 0)
            rootsFiles.append(entry);
    }
    EXPECT_EQ(rootsFiles, QStringList());
}

}  // namespace
