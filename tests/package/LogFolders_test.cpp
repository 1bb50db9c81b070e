// The log folders the package's postinst makes (and repairs on upgrade), run on folders of the test's
// own: root's, group "users", the sticky bit and exactly the package's ACL, and the launcher's own
// repair, run by a member of "users" or by root, leaves them as they are.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"

namespace {

struct TRun {
    int ExitCode = -1;
    QString Output;
};

TRun RunProgram(const QString& Program, const QStringList& Arguments) {
    QProcess process;
    process.start(Program, Arguments);
    if (!process.waitForFinished(30000))
        return {-1, QStringLiteral("<did not end>")};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError())};
}

// The postinst's own function, on Folder.
TRun MakeLogFolder(const QString& Folder) {
    return RunProgram(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral(". \"$0\" && log_folder \"$1\""),
                                      QStringLiteral(BL_PACKAGING_DIR "/postinst"), Folder});
}

// Runs Arguments as an unprivileged member of "users" with user id Uid.
TRun RunAsMemberOfUsers(uid_t Uid, const QStringList& Arguments) {
    const group* users = getgrnam("users");
    return RunProgram(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=%1").arg(Uid), QStringLiteral("--regid=%1").arg(Uid),
                                                      QStringLiteral("--groups=%1").arg(users->gr_gid)} + Arguments);
}

// Owner, group, mode and both ACLs, as getfacl prints them.
QString State(const QString& Path) {
    struct stat info {};
    if (lstat(QFile::encodeName(Path).constData(), &info) != 0)
        return QStringLiteral("<missing>");
    const TRun acl = RunProgram(QStringLiteral("getfacl"), {QStringLiteral("-cp"), Path});
    return QStringLiteral("%1:%2 %3\n").arg(info.st_uid).arg(info.st_gid).arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')) + acl.Output;
}

QString Expected() {
    const group* users = getgrnam("users");
    return QStringLiteral("0:%1 1775\n").arg(users->gr_gid) +
           QStringLiteral("user::rwx\ngroup::rwx\ngroup:users:rwx\nmask::rwx\nother::r-x\n"
                          "default:user::rwx\ndefault:group::rwx\ndefault:group:users:rwx\ndefault:mask::rwx\n"
                          "default:other::r-x\n\n");
}

class TLogFoldersTest : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "the package's scripts run as root";
        if (!getgrnam("users") || QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty())
            GTEST_SKIP() << "needs the group \"users\" and setfacl";
        // Other users must reach the folders: not below the test's private temporary folder.
        ASSERT_TRUE(FShared.isValid());
        ::chmod(QFile::encodeName(FShared.path()).constData(), 0755);
        for (const QString& folder : Folders())
            ASSERT_EQ(MakeLogFolder(folder).Output, QString());
    }
    QStringList Folders() const {
        const QString top = FShared.filePath(QStringLiteral("Orvanta"));
        return {top, top + QStringLiteral("/RQCatalog"), top + QStringLiteral("/RQCatalog/Logs")};
    }
    QString Logs() const { return Folders().last(); }

    QTemporaryDir FShared{QStringLiteral("/tmp/package-logs-XXXXXX")};
};

TEST_F(TLogFoldersTest, FoldersAreRootsWithStickyBitAndAnAclThatNewLogsInherit) {
    for (const QString& folder : Folders()) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_EQ(State(folder), Expected());
    }
    // A member of "users" writes a log another member may read and write, but not remove or rename;
    // neither may strip the folder's ACL.
    const QString log = Logs() + QStringLiteral("/java-1.log");
    ASSERT_EQ(RunAsMemberOfUsers(64001, {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo x > \"$0\""), log}).ExitCode, 0);
    EXPECT_EQ(RunAsMemberOfUsers(64002, {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo y >> \"$0\""), log}).ExitCode, 0);
    EXPECT_NE(RunAsMemberOfUsers(64002, {QStringLiteral("rm"), QStringLiteral("-f"), log}).ExitCode, 0);
    EXPECT_NE(RunAsMemberOfUsers(64002, {QStringLiteral("mv"), log, log + QStringLiteral(".old")}).ExitCode, 0);
    EXPECT_NE(RunAsMemberOfUsers(64001, {QStringLiteral("setfacl"), QStringLiteral("-b"), Logs()}).ExitCode, 0);
    EXPECT_EQ(ReadBytes(log), "x\ny\n");
    EXPECT_EQ(State(Logs()), Expected());
}

// A folder a user made before the package owned it, or a link planted in its place, is taken over:
// the user's logs stay, the link's target is never touched.
TEST_F(TLogFoldersTest, UpgradeRepairsAFolderAUserMadeAndReplacesAPlantedLink) {
    const QString logs = Logs();
    const QString log = logs + QStringLiteral("/launcher-output.log");
    WriteBytes(log, "kept");
    ASSERT_EQ(RunProgram(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("64001:64001"), logs}).ExitCode, 0);
    ASSERT_EQ(RunProgram(QStringLiteral("setfacl"), {QStringLiteral("-b"), QStringLiteral("-m"), QStringLiteral("u:64002:rwx,g::r-x"), logs}).ExitCode, 0);
    ::chmod(QFile::encodeName(logs).constData(), 0700);

    QTemporaryDir victim;
    const QString victimBefore = State(victim.path());
    const QString program = Folders().at(1);
    const QString moved = FShared.filePath(QStringLiteral("moved"));
    ASSERT_TRUE(QDir().rename(program, moved));
    ASSERT_TRUE(QFile::link(victim.path(), program));

    for (const QString& folder : Folders())
        ASSERT_EQ(MakeLogFolder(folder).Output, QString());
    EXPECT_EQ(State(victim.path()), victimBefore);
    EXPECT_FALSE(QFileInfo(program).isSymLink());
    EXPECT_EQ(State(program), Expected());

    // The user's folder itself, taken over in place.
    ASSERT_TRUE(QDir(program).removeRecursively());
    ASSERT_TRUE(QDir().rename(moved, program));
    ASSERT_EQ(MakeLogFolder(logs).Output, QString());
    EXPECT_EQ(State(logs), Expected());
    EXPECT_EQ(ReadBytes(log), "kept");
}

// The launcher repairs the rights at every start, as whoever starts it; on the package's folders
// that must change nothing, least of all weaken them.
TEST_F(TLogFoldersTest, LaunchersRepairLeavesThePackagesFoldersAsTheyAre) {
    const QString helper = QStringLiteral(BL_HELPERS_DIR "/startup_startchecks");
    const QString top = Folders().first();
    const TRun asMember = RunAsMemberOfUsers(64001, {helper, QStringLiteral("acl"), top});
    EXPECT_EQ(asMember.Output, QStringLiteral("result=1\n"));
    const TRun asRoot = RunProgram(helper, {QStringLiteral("acl"), top});
    EXPECT_EQ(asRoot.Output, QStringLiteral("result=1\n"));
    for (const QString& folder : Folders()) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_EQ(State(folder), Expected());
    }
    // The start-up log the member created is theirs, and the group's to write.
    const QString startupLog = top + QStringLiteral("/RQCore-Startup.log");
    EXPECT_TRUE(State(startupLog).startsWith(QStringLiteral("64001:"))) << State(startupLog).toStdString();
    EXPECT_TRUE(State(startupLog).contains(QRegularExpression(QStringLiteral("\ngroup:users:rw[-x](\t#effective:rw-)?\n"))))
        << State(startupLog).toStdString();
}

}  // namespace
