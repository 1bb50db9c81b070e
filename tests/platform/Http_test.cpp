// Tests of the HTTP client against the loopback test server: statuses, redirects, refused
// connections, which requests take the environment's proxy, and downloads to a file.
#include <QFileInfo>
#include <QUrl>
#include <gtest/gtest.h>

#include "HttpServer.h"
#include "TestSupport.h"
#include "platform/Http.h"

namespace {

using namespace std::chrono_literals;

constexpr auto ProbeTimeout = 10s;
// Port 9 (discard) has no listener here: a connection there is refused at once.
const QString NoListener = QStringLiteral("http://127.0.0.1:9");
constexpr int CouldNotConnect = 7;  // curl's code

// The proxy variables curl reads for plain HTTP (it ignores HTTP_PROXY in capitals, but a user may
// have set only that one), and the hosts that bypass it.
void SetProxy(TTempEnvironment& Env, const QString& Proxy, const QString& NoProxy = {}, const QString& NoProxyCapitals = {}) {
    Env.Set("http_proxy", Proxy);
    Env.Set("HTTP_PROXY", Proxy);
    Env.Set("all_proxy", Proxy);
    Env.Set("ALL_PROXY", Proxy);
    Env.Set("no_proxy", NoProxy);
    Env.Set("NO_PROXY", NoProxyCapitals);
}

// Each test has its own temporary environment and test FServer.
class THttpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FServer.Start()); }

    TTempEnvironment FEnv;
    THttpServer FServer{FEnv.FilePath(QStringLiteral("requests.log"))};
};

}  // namespace

class HttpProbe : public THttpTest {};
class HttpDownload : public THttpTest {};

TEST_F(HttpProbe, ReportsTheStatusTheRedirectsAndRefusals) {
    // Loopback never takes a proxy: nothing listens at this one.
    SetProxy(FEnv, NoListener);
    struct TRow {
        const char* Name;
        QString Url;
        int Status;
        bool Failed;  // the transfer itself failed
    };
    const TRow rows[] = {
        {"answered", FServer.Url(QStringLiteral("/file/10")), 200, false},
        {"not found", FServer.Url(QStringLiteral("/missing")), 404, false},
        {"redirect followed", FServer.Url(QStringLiteral("/redirect/file/5")), 200, false},
        // curl refuses a header line beyond 100 KB; the redirect's status shows that the server answered.
        {"redirect with a Location too long for curl", FServer.Url(QStringLiteral("/redirect/") + QString(110000, QLatin1Char('x'))),
         302, true},
        {"connection refused", NoListener + QStringLiteral("/file/10"), 0, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const Platform::THttpResult result = Platform::HttpProbe(QUrl(row.Url), ProbeTimeout);
        EXPECT_EQ(result.Status, row.Status);
        EXPECT_EQ(result.ErrorCode != 0, row.Failed) << result.ErrorText.toStdString();
        EXPECT_EQ(result.ErrorText.isEmpty(), !row.Failed);
        EXPECT_EQ(static_cast<bool>(result), row.Status == 200 && !row.Failed);
    }
    EXPECT_EQ(Platform::HttpProbe(QUrl(NoListener + QStringLiteral("/file/10")), ProbeTimeout).ErrorCode, CouldNotConnect);
}

// A user's proxy must never capture the loopback server: the proxy named here does not listen, so a
// request that went through it would fail.
TEST_F(HttpProbe, LoopbackNeverGoesThroughTheProxy) {
    const struct {
        const char* Name;
        QString Host;
        QString NoProxy;
    } rows[] = {
        {"address", QStringLiteral("127.0.0.1"), {}},
        {"name", QStringLiteral("localhost"), {}},
        {"name in capitals", QStringLiteral("LOCALHOST"), {}},
        // The user's own list comes on top of loopback, it does not replace it.
        {"user's no_proxy names other hosts", QStringLiteral("localhost"), QStringLiteral("example.org")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        SetProxy(FEnv, NoListener, row.NoProxy);
        const QUrl url(QStringLiteral("http://%1:%2/file/10").arg(row.Host).arg(FServer.Port()));
        const Platform::THttpResult result = Platform::HttpProbe(url, ProbeTimeout);
        EXPECT_TRUE(result) << result.Status << " " << result.ErrorText.toStdString();
    }
}

// Every other host takes the environment's proxy unless the user's no_proxy names it. 0.0.0.0 is no
// loopback address by name, yet Linux connects it to this machine: a host for the proxy that is also
// reachable without one. The test server stands in for the proxy and logs which form of request came:
// an absolute URL through a proxy, a bare path without.
TEST_F(HttpProbe, OtherHostsTakeTheEnvironmentsProxy) {
    const QString url = QStringLiteral("http://0.0.0.0:%1/file/3").arg(FServer.Port());
    const QString throughProxy = QStringLiteral("GET %1 HTTP/1.1").arg(url);
    const QString direct = QStringLiteral("GET /file/3 HTTP/1.1");
    const struct {
        const char* Name;
        QString NoProxy;
        QString NoProxyCapitals;
        QString Expected;
    } rows[] = {
        {"through the proxy", {}, {}, throughProxy},
        {"no_proxy names the host", QStringLiteral("example.org,0.0.0.0"), {}, direct},
        {"NO_PROXY names the host", {}, QStringLiteral("0.0.0.0"), direct},
        {"no_proxy is everything", QStringLiteral("*"), {}, direct},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        SetProxy(FEnv, FServer.Url({}), row.NoProxy, row.NoProxyCapitals);
        const qsizetype before = FServer.Requests().size();
        const Platform::THttpResult result = Platform::HttpProbe(QUrl(url), ProbeTimeout);
        EXPECT_TRUE(result) << result.Status << " " << result.ErrorText.toStdString();
        EXPECT_EQ(FServer.Requests().mid(before), QStringList{row.Expected});
    }
}

TEST_F(HttpDownload, WritesTheFileOrFailsCleanly) {
    SetProxy(FEnv, NoListener);
    WriteBytes(FEnv.FilePath(QStringLiteral("plain file")), "in the way");
    struct TRow {
        const char* Name;
        QString Url;
        QString Target;  // below the temporary folder
        bool Ok;
        qint64 Size;  // of the file afterwards; -1: not there
    };
    const TRow rows[] = {
        {"a file of a few megabytes, folders made", FServer.Url(QStringLiteral("/file/4194304")), QStringLiteral("down/1/file.bin"),
         true, 4194304},
        {"redirect followed", FServer.Url(QStringLiteral("/redirect/file/1000")), QStringLiteral("down/2/file.bin"), true, 1000},
        {"not found: nothing created", FServer.Url(QStringLiteral("/missing")), QStringLiteral("down/3/file.bin"), false, -1},
        {"connection refused", NoListener + QStringLiteral("/file/10"), QStringLiteral("down/4/file.bin"), false, -1},
        {"folder cannot be made", FServer.Url(QStringLiteral("/file/10")), QStringLiteral("plain file/file.bin"), false, -1},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString target = FEnv.FilePath(row.Target);
        const Platform::THttpResult result = Platform::HttpDownload(QUrl(row.Url), target);
        EXPECT_EQ(static_cast<bool>(result), row.Ok) << result.Status << " " << result.ErrorText.toStdString();
        EXPECT_EQ(result.ErrorText.isEmpty(), result.ErrorCode == 0);
        EXPECT_EQ(QFileInfo::exists(target) ? QFileInfo(target).size() : -1, row.Size);
        // Compared as a whole: a mismatch of megabytes would flood the output.
        if (row.Size > 0) {
            EXPECT_TRUE(ReadBytes(target) == THttpServer::FileBytes(row.Size));
        }
    }
}

TEST_F(HttpDownload, ReplacesAnExistingFileAndTakesTheProxyForOtherHosts) {
    SetProxy(FEnv, FServer.Url({}));
    const QString target = FEnv.FilePath(QStringLiteral("file.bin"));
    WriteBytes(target, QByteArray(5000, 'x'));
    const QString url = QStringLiteral("http://0.0.0.0:%1/file/10").arg(FServer.Port());
    EXPECT_TRUE(Platform::HttpDownload(QUrl(url), target));
    EXPECT_EQ(ReadBytes(target), THttpServer::FileBytes(10));
    EXPECT_EQ(FServer.Requests(), QStringList({QStringLiteral("HEAD %1 HTTP/1.1").arg(url), QStringLiteral("GET %1 HTTP/1.1").arg(url)}));
}
