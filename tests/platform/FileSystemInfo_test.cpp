// Tests of the network file system detection.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/FileSystemInfo.h"

// Checks the classification from the numeric file system type alone, so no real mount is needed.
// The rows mix network types with common local ones, so both answers are covered.
TEST(FileSystemInfo, TellsNetworkFileSystemsByTheirTypeNumber) {
    struct TRow {
        const char* Name;
        qint64 Type;
        bool Network;
    };
    const TRow rows[] = {
        {"NFS", 0x6969, true},
        {"SMB", 0x517B, true},
        {"CIFS", 0xFF534D42, true},
        {"SMB2", 0xFE534D42, true},
        {"FUSE (SSHFS)", 0x65735546, true},
        {"AFS", 0x6B414653, true},
        {"Ceph", 0x00C36400, true},
        {"9p", 0x01021997, true},
        {"ext4", 0xEF53, false},
        {"tmpfs", 0x01021994, false},
        {"btrfs", 0x9123683E, false},
        {"xfs", 0x58465342, false},
        {"overlayfs", 0x794C7630, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(Platform::IsNetworkFileSystemType(row.Type), row.Network);
    }
}

TEST(FileSystemInfo, TheLocalTemporaryFolderIsNotOnTheNetwork) {
    QTemporaryDir folder;
    bool network = true;
    // The outcome comes back in the result's Status and the answer in the out parameter. That
    // parameter starts true, so only a real answer can turn it false.
    ASSERT_TRUE(Platform::IsOnNetworkFileSystem(folder.path(), network));
    EXPECT_FALSE(network);
    // A path that does not exist reports stNotFound instead of an answer.
    EXPECT_EQ(Platform::IsOnNetworkFileSystem(folder.filePath(QStringLiteral("missing")), network).Status,
              Platform::TStatus::stNotFound);
}
