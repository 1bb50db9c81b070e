/*
 * Tests the pieces the instance lock builds on: choosing a runtime folder, naming the lock file
 * and socket, and checking the user at the other end of a socket. ChooseRuntimeFolder is given
 * candidate folders that differ in mode, type and length. It must either take the candidate or
 * fall back to bl-<euid> below the given parent, and it leaves that fallback at mode 0700. Each
 * test holds a TTempEnvironment whose FilePath gives places inside it. The expected paths put the
 * fallback below its tmp folder and the instance names in its runtime folder.
 */
#include "TestSupport.h"
#include "platform/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;

namespace {

// Encodes a path with QFile::encodeName for the POSIX calls, so size() on the result counts bytes,
// not characters.
QByteArray Native(const QString& Path) { return QFile::encodeName(Path); }

// Returns the permission bits, including setuid, setgid and sticky, of the path itself, because
// lstat does not follow a link; 0 when lstat fails, so a missing folder never matches 0700.
mode_t ModeOf(const QString& Path) {
    struct stat info {};
    return ::lstat(Native(Path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

}  // namespace

// Every row must succeed: a refused candidate is no error but leads to the fallback.
TEST(ChooseRuntimeFolder, TakesTheRuntimeDirOnlyWhenItIsPrivateAndShortEnough) {
    TTempEnvironment env;
    const QString parent = env.FilePath("tmp");
    // The fallback is parent/bl-<effective uid>, e.g. parent/bl-1000 for euid 1000.
    const QString fallback = parent + QStringLiteral("/bl-%1").arg(::geteuid());
    // The mode is set after mkpath, so the umask cannot change the bits a row relies on.
    const auto folder = [&](const QString& Name, mode_t Mode) {
        const QString path = env.FilePath(Name);
        QDir().mkpath(path);
        ::chmod(Native(path).constData(), Mode);
        return path;
    };
    // The link's target is a private 0700 folder, so only being a link can make its row refused.
    const QString link = env.FilePath("link");
    QFile::link(folder("target", 0700), link);
    // Appends ten-character components until the encoded path is at least 80 bytes; it stays ours
    // and 0700, so its length alone decides its row.
    QString tooLong = env.FilePath("d");
    while (Native(tooLong).size() < 80)
        tooLong += QStringLiteral("/dddddddddd");
    QDir().mkpath(tooLong);
    ::chmod(Native(tooLong).constData(), 0700);
    struct Row { const char* Name; QString RuntimeDir; bool Taken; };
    // Each mode row differs from 0700 in one way: 0777 lets others write, 0770 the group, 0711
    // others enter. An empty, relative or missing path is refused as well.
    const Row rows[] = {
        {"own and 0700", folder("own", 0700), true},
        {"unset", QString(), false},
        {"relative", QStringLiteral("own"), false},
        {"missing", env.FilePath("missing"), false},
        {"others may write", folder("open", 0777), false},
        {"the group may write", folder("group", 0770), false},
        {"others may enter", folder("enter", 0711), false},
        // Someone may have pointed a link to a folder of their choice.
        {"a link", link, false},
        {"no room for a socket name", tooLong, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        QString chosen;
        const TResult result = ChooseRuntimeFolder(row.RuntimeDir, parent, chosen);
        ASSERT_TRUE(result) << result.ErrorText.toStdString();
        EXPECT_EQ(chosen, row.Taken ? row.RuntimeDir : fallback);
    }
    // Checked after the loop, when every refused row has reused the fallback, so reuse must keep
    // it at 0700.
    EXPECT_EQ(ModeOf(fallback), 0700u);
}

// No runtime dir is given, so the fallback is the only candidate; when it cannot be used, the call
// fails and leaves chosen empty.
TEST(ChooseRuntimeFolder, AFallbackFoundExistingIsUsedOnlyWhenItIsOurs) {
    TTempEnvironment env;
    struct Row { const char* Name; std::function<void(const QString&)> Plant; bool Usable; };
    const Row rows[] = {
        {"ours, 0700", [](const QString& Path) { ::mkdir(Native(Path).constData(), 0700); }, true},
        {"ours, open to all",
         [](const QString& Path) {
             ::mkdir(Native(Path).constData(), 0700);
             ::chmod(Native(Path).constData(), 0777);
         },
         false},
        {"a link to a folder of ours",
         [&](const QString& Path) {
             // The link points to a 0700 folder of ours, so only being a link can make its row
             // refused.
             const QString target = Path + QStringLiteral("-target");
             ::mkdir(Native(target).constData(), 0700);
             QFile::link(target, Path);
         },
         false},
        {"a file", [](const QString& Path) { WriteBytes(Path, "x"); }, false},
        {"another user's",
         [](const QString& Path) {
             ::mkdir(Native(Path).constData(), 0700);
             // Picks a uid other than the effective one: 65534, or 1 if we are 65534.
             const uid_t other = ::geteuid() == 65534 ? 1 : 65534;
             // Either branch leaves a fallback the call must refuse, so the expected result holds
             // with or without privilege.
             if (::chown(Native(Path).constData(), other, other) != 0)
                 ::chmod(Native(Path).constData(), 0777);  // not root: refused for its mode instead
         },
         false},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row gets its own parent (parent0, parent1, …), so nothing one row planted is seen
        // by the next.
        const QString parent = env.FilePath(QStringLiteral("parent%1").arg(index++));
        ASSERT_TRUE(QDir().mkpath(parent));
        const QString fallback = parent + QStringLiteral("/bl-%1").arg(::geteuid());
        row.Plant(fallback);
        QString chosen;
        const TResult result = ChooseRuntimeFolder(QString(), parent, chosen);
        EXPECT_EQ(static_cast<bool>(result), row.Usable) << result.ErrorText.toStdString();
        EXPECT_EQ(chosen, row.Usable ? fallback : QString());
    }
}

// Without XDG_RUNTIME_DIR the fallback lies in the user's temporary folder: it was /tmp/bl-<uid>
// whatever TMPDIR said.
TEST(UserRuntimeFolder, WithoutXdgRuntimeDirFallsBackBelowTmpdir) {
    TTempEnvironment env;
    // An empty value must count as unset; the expected env tmp/bl-<euid> shows the fallback is
    // made below the environment's temporary folder.
    env.Set("XDG_RUNTIME_DIR", QString());
    QString chosen;
    ASSERT_TRUE(UserRuntimeFolder(chosen));
    EXPECT_EQ(chosen, env.FilePath(QStringLiteral("tmp/bl-%1").arg(::geteuid())));
    EXPECT_EQ(ModeOf(chosen), 0700u);
}

TEST(InstanceFileNames, HashTheUserTheDisplayAndTheNameIntoShortPlainNames) {
    TTempEnvironment env;
    // With WAYLAND_DISPLAY empty, the X display :1 decides the baseline names.
    env.Set("WAYLAND_DISPLAY", "");
    env.Set("DISPLAY", ":1");
    const auto names = [](const QString& Name) {
        TInstanceFileNames result;
        // The second argument is the name with BRINGTOFRONT in front; the call must succeed for
        // every row.
        EXPECT_TRUE(InstanceFileNames(Name, QStringLiteral("BRINGTOFRONT") + Name, result));
        return result;
    };
    const TInstanceFileNames cat = names("CatCat");
    EXPECT_EQ(names("CatCat").LockFileName, cat.LockFileName) << "the same every time";
    EXPECT_NE(cat.LockFileName, cat.SocketName);
    for (const QString& name : {cat.LockFileName, cat.SocketName})
        EXPECT_EQ(QFileInfo(name).absolutePath(), env.FilePath("runtime"));

    struct Row { const char* Name; QString AppName; const char* Display; const char* Wayland; };
    // A name with slashes must not add path components, and a 10000-character name must still give
    // short names, so the name cannot reach the result verbatim.
    const Row rows[] = {
        {"another name", "DogDog", ":1", ""},
        {"another display", "CatCat", ":2", ""},
        {"a Wayland display comes first", "CatCat", ":1", "wayland-0"},
        {"slashes", "../../x/y", ":1", ""},
        {"ten thousand characters", QString(10000, u'n'), ":1", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row sets both display variables, so no row depends on the one before.
        env.Set("DISPLAY", row.Display);
        env.Set("WAYLAND_DISPLAY", row.Wayland);
        const TInstanceFileNames other = names(row.AppName);
        EXPECT_NE(other.LockFileName, cat.LockFileName);
        EXPECT_NE(other.SocketName, cat.SocketName);
        for (const QString& name : {other.LockFileName, other.SocketName}) {
            EXPECT_EQ(QFileInfo(name).absolutePath(), env.FilePath("runtime"));
            // Bounds the encoded length of both names; even the 10000-character row must stay
            // within 107 bytes.
            EXPECT_LE(Native(name).size(), 107);
        }
    }
    env.Set("DISPLAY", ":3");
    env.Set("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_EQ(SessionDisplay(), QStringLiteral("wayland-0"));
}

// socketpair connects two ends inside this process, so the peer of pair[0] is ourselves and must
// count as the same user.
TEST(IsPeerOfSameUser, TellsTheProcessAtTheOtherEnd) {
    int pair[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(IsPeerOfSameUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_FALSE(IsPeerOfSameUser(-1)) << "nothing to ask";
}
