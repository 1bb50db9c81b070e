// Tests of the synchronous file download against a local server.
#include <QFileInfo>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "browser/KVT.Web.Classes.h"
#include "browserrt/HttpServer.h"

TEST(TKVTFileDownloader, FollowsRedirectsAndReportsFailures) {
    TTempEnvironment env;
    // A proxy from the environment must not capture the loopback server: nothing listens there.
    env.Set("http_proxy", QStringLiteral("http://127.0.0.1:9"));
    env.Set("HTTP_PROXY", QStringLiteral("http://127.0.0.1:9"));
    THttpServer server(env.FilePath(QStringLiteral("requests.log")));
    ASSERT_TRUE(server.Start());
    const QByteArray fourMegabytes = [] {
        QByteArray bytes(4 * 1024 * 1024, Qt::Uninitialized);
        for (qint64 i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
        return bytes;
    }();
    struct TRow {
        const char* Name;
        QString Path;
        bool Ok;
        qint64 Size;  // of the file afterwards; -1: not created
    };
    const TRow rows[] = {
        {"a file of a few megabytes", QStringLiteral("/file/4194304"), true, 4194304},
        {"redirect followed", QStringLiteral("/redirect/file/1000"), true, 1000},
        {"not found", QStringLiteral("/missing"), false, -1},
    };
    int index = 0;
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // Missing folders on the way are created.
        const QString target = env.FilePath(QStringLiteral("down/%1/file.bin").arg(++index));
        EXPECT_EQ(TKVTFileDownloader::ExecuteSync(server.Url(row.Path), target), row.Ok);
        EXPECT_EQ(QFileInfo::exists(target) ? QFileInfo(target).size() : -1, row.Size);
        if (row.Size > 0) {
            // Compared as a whole: a mismatch of megabytes would flood the output.
            EXPECT_TRUE(ReadBytes(target) == fourMegabytes.left(row.Size));
        }
    }
}

TEST(TKVTFileDownloader, ReplacesAnExistingFileAndFailsWithoutAServer) {
    TTempEnvironment env;
    THttpServer server(env.FilePath(QStringLiteral("requests.log")));
    ASSERT_TRUE(server.Start());
    const QString target = env.FilePath(QStringLiteral("file.bin"));
    WriteBytes(target, QByteArray(5000, 'x'));
    EXPECT_TRUE(TKVTFileDownloader::ExecuteSync(server.Url(QStringLiteral("/file/10")), target));
    EXPECT_EQ(ReadBytes(target), QByteArray("ahovcjqxel"));
    // Port 9 (discard) has no listener here: the connection is refused at once.
    EXPECT_FALSE(TKVTFileDownloader::ExecuteSync(QStringLiteral("http://127.0.0.1:9/file/10"), env.FilePath(QStringLiteral("x"))));
}
