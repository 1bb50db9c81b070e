// LauncherFixture.h: the launcher end to end on a copy of the demo catalogue. RQCatalog starts the
// catalogue's real Java application, which records the command line, working folder and requests it
// received (BL_DEMO_RECORD); tests compare them and the launcher's exit code, log lines and
// "[dialog]" lines.
#pragma once
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <chrono>

#include <sys/stat.h>
#include <unistd.h>

#include "HttpTestSupport.h"
#include "TestSupport.h"
#include "platform/ChildProcess.h"

inline QString MainClass() { return QStringLiteral("com.brenlow.apps.etk.viewer.FrameworkMain"); }

// What the Java application recorded: "kind<TAB>value" lines.
struct TRecord {
    QStringList Args;       // its command line without the Java executable
    QString Cwd;
    QStringList Requests;   // raw path and query
    QStringList AcceptLanguages;  // raw path and query, a TAB, the request's Accept-Language

    static TRecord Read(const QString& File) {
        TRecord r;
        for (const QString& line : QString::fromUtf8(ReadBytes(File)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            const QString kind = line.left(tab);
            const QString value = line.mid(tab + 1);
            if (kind == QStringLiteral("arg"))
                r.Args.append(value);
            else if (kind == QStringLiteral("cwd"))
                r.Cwd = value;
            else if (kind == QStringLiteral("request"))
                r.Requests.append(value);
            else if (kind == QStringLiteral("accept-language"))
                r.AcceptLanguages.append(value);
        }
        return r;
    }
    QString Value(const QString& Prefix) const {
        for (const QString& a : Args)
            if (a.startsWith(Prefix))
                return a.mid(Prefix.size());
        return {};
    }
    // The Accept-Language of the last request for the start URL (the browser's; the readiness probe sends none).
    QString StartPageLanguage() const {
        const QStringList app = AcceptLanguages.filter(QRegularExpression(QStringLiteral("/app\\?")));
        return app.isEmpty() ? QString() : app.last().section(QLatin1Char('\t'), 1);
    }
    QStringList AppRequests() const { return Requests.filter(QRegularExpression(QStringLiteral("/app\\?"))); }
    QString BaseUrl() const {
        return QStringLiteral("http://localhost:%1/%2")
            .arg(Value(QStringLiteral("embeddedWebAppPort=")), Value(QStringLiteral("embeddedWebAppContext=")));
    }
};

// The status of a GET, 0 without an answer.
inline int Get(const QString& Url) { return HttpGet(Url).Status; }

// The Java processes running from a catalogue folder.
inline QList<qint64> JavasOf(const QString& Catalog) {
    QList<qint64> javas;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        const QStringList arguments = number ? Platform::ProcessArguments(pid) : QStringList();
        if (arguments.contains(MainClass()) && !arguments.filter(Catalog).isEmpty())
            javas.append(pid);
    }
    return javas;
}

class RQCatalog : public ::testing::Test {
protected:
    // One copy of the demo catalogue for the suite, in a folder whose name holds a blank.
    static void SetUpTestSuite() {
        FCatalogRoot = new QTemporaryDir();
        const QString target = FCatalogRoot->filePath(QStringLiteral("Demo Katalog"));
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), QStringLiteral(BL_DEMO_CATALOG_DIR), target}), 0);
    }
    static void TearDownTestSuite() {
        delete FCatalogRoot;
        FCatalogRoot = nullptr;
    }
    static QString CatalogDir() { return FCatalogRoot->filePath(QStringLiteral("Demo Katalog")); }

    void SetUp() override {
        FEnv.Set("BL_DIALOGS", QStringLiteral("auto"));
        FEnv.Set("BL_DEMO_RECORD", RecordFile());
        FEnv.Set("BL_DEMO_NO_PARENT_WATCH", QStringLiteral("1"));
    }
    void TearDown() override {
        if (FLauncher.state() != QProcess::NotRunning) {
            FLauncher.kill();
            FLauncher.waitForFinished(5000);
        }
    }

    QString RecordFile() const { return FEnv.FilePath(QStringLiteral("record.txt")); }
    TRecord Record() const { return TRecord::Read(RecordFile()); }

    void Start(const QStringList& Args, const QString& Catalog = {}) {
        ASSERT_NO_FATAL_FAILURE(Launch(FLauncher, Args, Catalog));
    }
    // Starts a launcher of the catalogue (the suite's copy unless given), as FRunAs when set.
    void Launch(QProcess& Launcher, const QStringList& Args, const QString& Catalog = {}) {
        const QString program = (Catalog.isEmpty() ? CatalogDir() : Catalog) + QStringLiteral("/RQCatalog");
        Launcher.setWorkingDirectory(FEnv.Root());
        if (FRunAs)
            Launcher.start(QStringLiteral("setpriv"), FRunAs->As(program) + Args);
        else
            Launcher.start(program, Args);
        ASSERT_TRUE(Launcher.waitForStarted(10000));
    }
    // Until the browser asked for the start URL (the probe asks first, the browser second) and has
    // finished loading it: a Java ended while the start page loads fails the start page, so a test
    // that ends Java at once would otherwise meet that message.
    void StartAndWaitForBrowser(const QStringList& Args, const QString& Catalog = {}) {
        ASSERT_NO_FATAL_FAILURE(Start(Args, Catalog));
        const auto pageLoaded = [&] {
            return Record().AppRequests().size() >= 2 && Log().contains(QStringLiteral(".NavigationCompleted: "));
        };
        ASSERT_TRUE(WaitFor([&] { return pageLoaded() || FLauncher.state() == QProcess::NotRunning; },
                            std::chrono::seconds(30)))
            << Log().toStdString();
        ASSERT_GE(Record().AppRequests().size(), 2) << Log().toStdString();
    }
    int Finish() {
        if (FLauncher.state() != QProcess::NotRunning) {
            EXPECT_TRUE(FLauncher.waitForFinished(30000));
        }
        FLog += QString::fromLocal8Bit(FLauncher.readAllStandardError());
        return FLauncher.exitCode();
    }
    QString Log() {
        FLog += QString::fromLocal8Bit(FLauncher.readAllStandardError());
        return FLog;
    }
    qint64 JavaPid() {
        for (const qint64 child : Platform::ChildProcessIds(FLauncher.processId()))
            if (Platform::ProcessArguments(child).contains(MainClass()))
                return child;
        return 0;
    }
    TTempEnvironment FEnv;
    const TTestUser* FRunAs = nullptr;  // the launchers run as this user when set
    QProcess FLauncher;
    QString FLog;
    static inline QTemporaryDir* FCatalogRoot = nullptr;
};

// The window id differs from run to run.
inline QString WithoutWindowId(QString Url) {
    return Url.replace(QRegularExpression(QStringLiteral("catalogWindowId=\\d+")), QStringLiteral("catalogWindowId=N"));
}

// Single-instance handling is for ordinary users: the launchers run as a user of the test's own.
class RQCatalogAsUser : public RQCatalog {
protected:
    void SetUp() override {
        RQCatalog::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to create the user";
        ASSERT_TRUE(FUser.Created());
        FRunAs = &FUser;
        // The engine's sandbox needs user namespaces, which containers often lack.
        FEnv.Set("QTWEBENGINE_DISABLE_SANDBOX", QStringLiteral("1"));
        // The X server's authority file is root's alone.
        FEnv.Set("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
        // The user's folders, the catalogue (it writes its lock file there) and the way to them.
        for (const QString& tree : {FEnv.Root(), CatalogDir()})
            ASSERT_EQ(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:65534").arg(FUser.Uid()), tree}), 0);
        for (const QString& folder : {FEnv.Root(), QFileInfo(CatalogDir()).path()})
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0711), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(FEnv.FilePath(QStringLiteral("runtime"))).constData(), 0700), 0);
    }
    void TearDown() override {
        if (FSecond.state() != QProcess::NotRunning) {
            FSecond.kill();
            FSecond.waitForFinished(5000);
        }
        RQCatalog::TearDown();
        // The suite's catalogue copy goes back to root for the tests that follow.
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("0:0"), CatalogDir()});
    }
    QStringList AppRequestsWith(const QString& Text) { return Record().AppRequests().filter(Text); }

    TTestUser FUser{QStringLiteral("blrq%1").arg(QRandomGenerator::global()->generate() % 100000)};
    QProcess FSecond;
};
