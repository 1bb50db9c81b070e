// Tests of the synchronous file download against a local server. The transfer itself (proxies,
// redirects, failures, replacing a file) is the platform's HTTP client's and tested there; here the
// operation's own answer.
#include <QFileInfo>
#include <gtest/gtest.h>

#include "HttpServer.h"
#include "TestSupport.h"
#include "browser/KVT.Web.Classes.h"

TEST(TKVTFileDownloader, ExecuteSyncDownloadsOrAnswersFalse) {
    TTempEnvironment env;
    THttpServer server(env.FilePath(QStringLiteral("requests.log")));
    ASSERT_TRUE(server.Start());
    const QString target = env.FilePath(QStringLiteral("down/file.bin"));
    EXPECT_TRUE(TKVTFileDownloader::ExecuteSync(server.Url(QStringLiteral("/redirect/file/1000")), target));
    EXPECT_EQ(ReadBytes(target), THttpServer::FileBytes(1000));
    const QString missing = env.FilePath(QStringLiteral("missing.bin"));
    EXPECT_FALSE(TKVTFileDownloader::ExecuteSync(server.Url(QStringLiteral("/missing")), missing));
    EXPECT_FALSE(QFileInfo::exists(missing));
}
