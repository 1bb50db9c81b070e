/*
 * Tests the single-instance machinery, in which a first start takes a lock and listens on a local
 * socket. A later start with the same -AppName:, display and user hands its command line over
 * instead of running. The packed form, each argument ended by a zero byte and then two more zeros,
 * and its unpacking to tab-ended text are checked directly. The other tests run a helper as second
 * start against a TFirstInstance in this process or against helper first instances, and watch what
 * the listener emits. For the second helper, exit code 0 means the running instance answered and 3
 * means it runs on its own.
 */
#include "TestSupport.h"
#include "host/SingleInstance.h"
#include "util/StringList.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Helpers live in BL_HELPERS_DIR with a single_ prefix, so "second" becomes single_second.
QString HelperPath(const char* Name) { return QStringLiteral(BL_HELPERS_DIR "/single_") + QLatin1String(Name); }

// What the listener of this process handed to the GUI thread.
struct TReceived {
    // Unpacked command lines, in the order HandOverReceived delivered them.
    QStringList Texts;
    QStringList ActivationTokens;  // one per request to come to the front
    // Count of BringToFrontRequested signals, compared with the size of Texts to tell which came
    // first.
    int BringToFront = 0;
    int BringToFrontBeforeText = 0;  // requests to come to the front that arrived before their text
    // Stays true only while every signal has run on the application's main thread.
    bool AllOnGuiThread = true;
};

// Both connections use the listener as context, so a signal emitted on another thread is queued to
// the listener's thread. Received must outlive the listener.
void Record(TSingleInstanceListener& Listener, TReceived& Received) {
    QObject::connect(&Listener, &TSingleInstanceListener::BringToFrontRequested, &Listener, [&Received](const QString& Token) {
        ++Received.BringToFront;
        Received.ActivationTokens.append(Token);
        Received.AllOnGuiThread = Received.AllOnGuiThread && QThread::currentThread() == qApp->thread();
    });
    QObject::connect(&Listener, &TSingleInstanceListener::HandOverReceived, &Listener, [&Received](const QString& Text) {
        Received.Texts.append(Text);
        // If the counts are equal when a text arrives, its bring-to-front request came first. For
        // example, one request and then the first text give 1 == 1.
        if (Received.BringToFront == Received.Texts.size())
            ++Received.BringToFrontBeforeText;
        Received.AllOnGuiThread = Received.AllOnGuiThread && QThread::currentThread() == qApp->thread();
    });
}

// The text a second start's command line arrives as: every argument followed by a tab.
QString Unpacked(const QString& Program, const QStringList& Arguments) {
    // The program and each argument, each followed by a tab: ("p", {"a"}) gives "p\ta\t".
    QString text;
    for (const QString& item : QStringList{Program} + Arguments)
        text += item + u'\t';
    return text;
}

// ExitCode stays -1 when the helper crashed or timed out. Milliseconds is the wall time of the
// whole run.
struct TRun {
    int ExitCode = -1;
    qint64 Milliseconds = 0;
};

// Runs a helper to its end; Environment empty: ours.
TRun RunHelper(const char* Name, const QStringList& Arguments, const QProcessEnvironment& Environment = {}) {
    QProcess process;
    // An empty environment leaves the helper with this process's own, so callers pass one only
    // when they change something.
    if (!Environment.isEmpty())
        process.setProcessEnvironment(Environment);
    QElapsedTimer clock;
    clock.start();
    process.start(HelperPath(Name), Arguments);
    // After 30 s the helper is killed and reaped, and the default TRun with exit code -1 reports
    // it.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A crash counts as -1, so it can never pass for exit code 0 or 3.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, clock.elapsed()};
}

// A running instance in this process: the names for AppName, the lock and the listener.
class TFirstInstance {
public:
    // Sets up the names from a command line carrying -AppName: and then takes the lock. Listening
    // is left to Start, so a test can hold the lock while nobody listens yet.
    explicit TFirstInstance(const QString& AppName) {
        InitSingleInstance(AppName, {QStringLiteral("RQCatalog"), QStringLiteral("-AppName:") + AppName});
        FMutex = std::make_unique<TSingleInstanceMutex>();
        Record(FListener, FReceived);
    }
    // The lock is checked first, so an instance that does not own the name never starts a
    // listener.
    bool Start() { return FMutex->Owned() && FListener.Start(); }
    const TReceived& Received() const { return FReceived; }

private:
    // FReceived is declared first so it is destroyed last, after the listener whose connected
    // lambdas write into it.
    TReceived FReceived;
    std::unique_ptr<TSingleInstanceMutex> FMutex;
    TSingleInstanceListener FListener;  // stopped before the mutex is released
};

// Reads standard output into Output until it contains Prefix. Returns false at the 30 s deadline
// or when the process has ended first. Output keeps everything read, so a later call continues
// where this one stopped.
bool WaitForLine(QProcess& Process, const QByteArray& Prefix, QByteArray& Output) {
    QDeadlineTimer deadline(30000);
    while (!Output.contains(Prefix)) {
        if (deadline.hasExpired() || Process.state() == QProcess::NotRunning)
            return false;
        // Waits at most the time left, but never less than 1 ms, so a zero or negative timeout is
        // never passed.
        Process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        Output += Process.readAllStandardOutput();
    }
    return true;
}

// A fresh name per run, so runs never meet leftovers of another.
QString UniqueName(const QString& Stem) {
    // Appends a random 32-bit value in hex, for example "Cat" plus "1a2b3c4d".
    return Stem + QString::number(QRandomGenerator::global()->generate(), 16);
}

}  // namespace

// The value is the rest of the first argument from index 1 on that starts with a single - or /,
// followed by the name compared without case.
TEST(GetSwitchValue, FirstSwitchWithTheNameGivesTheRestOfIt) {
    struct Row { const char* Name; QStringList Params; QString Expected; };
    const Row rows[] = {
        {"dash", {"RQCatalog", "-AppName:Cat"}, "Cat"},
        {"slash and other case", {"RQCatalog", "/appname:Cat"}, "Cat"},
        {"missing", {"RQCatalog", "k_vari=4711"}, ""},
        {"empty value", {"RQCatalog", "-AppName:"}, ""},
        {"without switch character", {"RQCatalog", "AppName:Cat"}, ""},
        {"argument 0 is not scanned", {"-AppName:Zero", "k_vari=1"}, ""},
        {"the first of two wins", {"RQCatalog", "-AppName:One", "-AppName:Two"}, "One"},
        {"a lone dash is skipped", {"RQCatalog", "-", "-AppName:Cat"}, "Cat"},
        {"double dash does not match", {"RQCatalog", "--AppName:Cat"}, ""},
        {"slashes in the value stay", {"RQCatalog", "-AppName:../a/b"}, "../a/b"},
        {"only the name part compares", {"RQCatalog", "-AppNameX:Cat", "-APPNAME:Dog"}, "Dog"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // The name passed includes the colon, so "-AppNameX:Cat" does not match while
        // "-APPNAME:Dog" does.
        EXPECT_EQ(GetSwitchValue(QStringLiteral("AppName:"), row.Params), row.Expected);
    }
}

TEST(PackCommandLine, ArgumentsEachEndInZeroThenTwoZeros) {
    // "a" and its zero, "bc" and its zero, then two closing zeros: 2 + 3 + 2 = 7 bytes.
    EXPECT_EQ(PackCommandLine({"a", "bc"}), QByteArray("a\0bc\0\0\0", 7));
    // Arguments are written as UTF-8: ä takes two bytes, then its zero and the two closing zeros,
    // 5 in all.
    EXPECT_EQ(PackCommandLine({QStringLiteral("ä")}), QByteArray("\xc3\xa4\0\0\0", 5));
}

TEST(UnpackCommandLine, GivesBackWhatWasPacked) {
    struct Row { const char* Name; QStringList Params; QString Expected; };
    const Row rows[] = {
        {"plain", {"/opt/cat/RQCatalog", "-AppName:Cat", "k_vari=4711"},
         "/opt/cat/RQCatalog\t-AppName:Cat\tk_vari=4711\t"},
        {"blanks and umlauts", {"RQCatalog", "search_value_1=Größe 3"}, "RQCatalog\tsearch_value_1=Größe 3\t"},
        // An empty argument reads as the end of the list: the arguments behind it are lost, as the
        // receiving window has always read it.
        {"an empty argument ends the list", {"RQCatalog", "", "k_vari=1"}, "RQCatalog\t"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // A round trip through the packed form; every well-formed buffer must unpack to a value.
        const std::optional<QString> text = UnpackCommandLine(PackCommandLine(row.Params));
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, row.Expected);
    }
}

TEST(UnpackCommandLine, RefusesMalformedBuffers) {
    // The program name plus one argument of MaxHandOverSize characters is over the limit, so this
    // buffer must be refused.
    QByteArray oversize = PackCommandLine({"RQCatalog", QString(MaxHandOverSize, u'x')});
    struct Row { const char* Name; QByteArray Buffer; };
    const Row rows[] = {
        {"empty", QByteArray()},
        {"no zero at all", QByteArray("RQCatalog")},
        {"cut off before the empty string", QByteArray("RQCatalog\0k_vari=1\0", 19)},
        {"invalid byte", QByteArray("RQ\xff\0\0\0", 6)},
        {"overlong slash", QByteArray("a\xc0\xaf\0\0\0", 6)},
        {"lone surrogate", QByteArray("a\xed\xa0\x80\0\0\0", 7)},
        {"cut inside a character", QByteArray("a\xc3\0\0\0", 5)},
        {"larger than a command line can be", oversize},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row must give no value at all, not an empty or partial text.
        EXPECT_FALSE(UnpackCommandLine(row.Buffer).has_value());
    }
}

// The receiving window splits the unpacked text as delimited text at tabs, blanks not strict.
TEST(UnpackCommandLine, SplitsIntoTheItemsTheWindowSees) {
    // The quoted item keeps its blank because the quote char groups it, while the unquoted one is
    // split at its blank.
    const QStringList params{"RQCatalog", "search_value_1=two words", "\"search_value_2=stays one\"", "k_vari=4711"};
    const std::optional<QString> text = UnpackCommandLine(PackCommandLine(params));
    ASSERT_TRUE(text.has_value());
    TStringList items;
    items.SetDelimiter(u'\t');
    items.SetQuoteChar(u'"');
    // Non-strict delimiting splits at blanks as well as at tabs, which is why "two words" becomes
    // two items.
    items.SetStrictDelimiter(false);
    items.SetDelimitedText(*text);
    QStringList got;
    for (int i = 0; i < items.Count(); ++i)
        got.append(items[i]);
    EXPECT_EQ(got, QStringList({"RQCatalog", "search_value_1=two", "words", "search_value_2=stays one", "k_vari=4711"}));
}

// Elevated here follows the effective uid being 0. Pid 0 asks about this process.
TEST(IsProcessElevated, ZeroIsThisProcessAndOthersAreReadFromTheirEntry) {
    const bool root = ::geteuid() == 0;
    EXPECT_EQ(IsProcessElevated(0), root);
    EXPECT_EQ(IsProcessElevated(::getpid()), root);
    // A pid that no process has gives false rather than an error.
    EXPECT_FALSE(IsProcessElevated(0x7fffffff)) << "no such process";
    QProcess child;
    // As root the child runs as nobody; otherwise it runs as we do.
    if (root)
        child.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "sleep", "30"});
    else
        child.start("sleep", {"30"});
    ASSERT_TRUE(child.waitForStarted());
    // setpriv execs sleep in the same process; wait until the ids have changed.
    EXPECT_TRUE(WaitFor([&] { return !IsProcessElevated(child.processId()); }, 10s));
    // Kills the sleep, so the test does not wait the full 30 s.
    child.kill();
    child.waitForFinished();
}

// Each test sets DISPLAY to :97 and clears WAYLAND_DISPLAY, so the session part of every name is
// fixed. Starts given :98 or a Wayland display then count as another login.
class SingleInstance : public ::testing::Test {
protected:
    void SetUp() override { FEnv.Set("DISPLAY", ":97"); FEnv.Set("WAYLAND_DISPLAY", ""); }
    TTempEnvironment FEnv;
};

TEST_F(SingleInstance, SecondStartHandsOverWhileTheGuiThreadIsBusy) {
    const QString app = UniqueName("Cat");
    // This instance lives in this process, so its listener can deliver signals only when this
    // thread dispatches events.
    TFirstInstance first(app);
    ASSERT_TRUE(first.Start());
    const QStringList args{"activate", "-AppName:" + app, "k_vari=4711", "search_value_1=two words"};
    QProcess second;
    second.start(HelperPath("second"), args);
    ASSERT_TRUE(second.waitForStarted());
    // The GUI thread dispatches nothing while it spins here, as while it starts the catalogue.
    const QDeadlineTimer deadline(30000);
    // Busy-waits with waitForFinished(0), so no events are dispatched on this thread while the
    // second start runs.
    while (!second.waitForFinished(0) && !deadline.hasExpired()) {
    }
    ASSERT_EQ(second.exitStatus(), QProcess::NormalExit);
    // An exit code of 0 while nothing is dispatched shows the answer was sent without the GUI
    // thread.
    EXPECT_EQ(second.exitCode(), 0) << "the running instance answered";
    EXPECT_TRUE(first.Received().Texts.isEmpty()) << "the hand-over waits for the GUI thread";

    // The queued signals arrive only once events flow again.
    ASSERT_TRUE(WaitFor([&] { return first.Received().Texts.size() == 1; }));
    EXPECT_EQ(first.Received().Texts.at(0), Unpacked(HelperPath("second"), args));
    EXPECT_EQ(first.Received().BringToFront, 1);
    // The bring-to-front request was delivered before the text it belongs to.
    EXPECT_EQ(first.Received().BringToFrontBeforeText, 1);
    EXPECT_TRUE(first.Received().AllOnGuiThread);
}

// The controller's own choice: a start with -AppName: takes part unless it runs elevated.
TEST_F(SingleInstance, AStartWithAnAppNameTakesPartUnlessElevated) {
    const QString app = UniqueName("Cat");
    TFirstInstance first(app);
    ASSERT_TRUE(first.Start());
    const bool elevated = ::geteuid() == 0;
    // As root, the same start runs on its own (3); as any other user it is handed over (0).
    EXPECT_EQ(RunHelper("second", {"run", "-AppName:" + app}).ExitCode, elevated ? 3 : 0);
    // Without -AppName: the start does not look for an instance.
    EXPECT_EQ(RunHelper("second", {"run", "k_vari=1"}).ExitCode, 3) << "no application name";
    if (!elevated) {
        // Only the start that was handed over leaves a text to wait for.
        EXPECT_TRUE(WaitFor([&] { return first.Received().Texts.size() == 1; }));
    }
}

// The desktop gives a start a token for bringing a window forward; the running instance gets the
// second start's token with its request to come to the front.
TEST_F(SingleInstance, TheSecondStartsActivationTokenReachesTheRunningInstance) {
    const QString app = UniqueName("Cat");
    TFirstInstance first(app);
    ASSERT_TRUE(first.Start());
    struct Row { const char* Name; const char* Wayland; const char* X11; const char* Mode; QString Expected; };
    const Row rows[] = {
        {"Wayland", "wl-token", nullptr, "activate", "wl-token"},
        {"X11 startup notification", nullptr, "host;1234;0_TIME56789", "activate", "host;1234;0_TIME56789"},
        {"both: the session's Wayland token", "wl-token-2", "x-id", "activate", "wl-token-2"},
        {"none", nullptr, nullptr, "activate", ""},
        {"forced bring-to-front", "wl-token-3", nullptr, "force", "wl-token-3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Starts from the system environment with both token variables removed, so each row sets
        // exactly the ones it names.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("XDG_ACTIVATION_TOKEN");
        environment.remove("DESKTOP_STARTUP_ID");
        if (row.Wayland)
            environment.insert("XDG_ACTIVATION_TOKEN", row.Wayland);
        if (row.X11)
            environment.insert("DESKTOP_STARTUP_ID", row.X11);
        const qsizetype before = first.Received().ActivationTokens.size();
        EXPECT_EQ(RunHelper("second", {row.Mode, "-AppName:" + app}, environment).ExitCode, 0);
        ASSERT_TRUE(WaitFor([&] { return first.Received().ActivationTokens.size() == before + 1; }));
        // With both tokens set, the Wayland token is passed. With neither set, the token is empty,
        // yet a bring-to-front request still arrives.
        EXPECT_EQ(first.Received().ActivationTokens.last(), row.Expected);
    }
}

TEST_F(SingleInstance, ForcedBringToFrontDoesNotWaitAndHandsNothingOver) {
    const QString app = UniqueName("Cat");
    TFirstInstance first(app);
    ASSERT_TRUE(first.Start());
    // The force mode asks only to come to the front.
    EXPECT_EQ(RunHelper("second", {"force", "-AppName:" + app}).ExitCode, 0);
    ASSERT_TRUE(WaitFor([&] { return first.Received().BringToFront == 1; }));
    // Watches for 500 ms, since a text sent after the request would show up only later.
    EXPECT_TRUE(HoldsThroughout([&] { return first.Received().Texts.isEmpty(); }, 500ms, "nothing handed over"));
}

TEST_F(SingleInstance, StartsThatDoNotMatchRunOnTheirOwn) {
    const QString app = UniqueName("Cat");
    TFirstInstance first(app);
    ASSERT_TRUE(first.Start());
    QProcessEnvironment otherDisplay = QProcessEnvironment::systemEnvironment();
    // Differs from the fixture's :97, so this start belongs to another session.
    otherDisplay.insert("DISPLAY", ":98");
    QProcessEnvironment wayland = QProcessEnvironment::systemEnvironment();
    wayland.insert("WAYLAND_DISPLAY", "wayland-1");
    struct Row { const char* Name; QStringList Arguments; QProcessEnvironment Environment; };
    const Row rows[] = {
        {"another application name", {"activate", "-AppName:" + app + "x"}, {}},
        {"no application name", {"activate", "k_vari=4711"}, {}},
        {"another login of the user (display)", {"activate", "-AppName:" + app}, otherDisplay},
        {"another login of the user (Wayland)", {"activate", "-AppName:" + app}, wayland},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const TRun run = RunHelper("second", row.Arguments, row.Environment);
        EXPECT_EQ(run.ExitCode, 3);
        // Under 4 s shows it found no instance at once, compared with the 4.9 s or more a silent
        // instance costs below.
        EXPECT_LT(run.Milliseconds, 4000) << "it found no instance, it did not wait for one";
    }
    // A matching start afterwards is the first to arrive: nothing of the rows above was handed over.
    EXPECT_EQ(RunHelper("second", {"activate", "-AppName:" + app}).ExitCode, 0);
    ASSERT_TRUE(WaitFor([&] { return !first.Received().Texts.isEmpty(); }));
    // Exactly one text, the matching start's; the rows above left nothing queued.
    EXPECT_EQ(first.Received().Texts, QStringList({Unpacked(HelperPath("second"), {"activate", "-AppName:" + app})}));
}

TEST_F(SingleInstance, ARunningInstanceThatDoesNotAnswerLetsTheSecondGoOn) {
    const QString app = UniqueName("Mute");
    QProcess mute;
    mute.start(HelperPath("mute"), {"-AppName:" + app});
    QByteArray output;
    // The mute helper holds the name and prints "ready" once it is up.
    ASSERT_TRUE(WaitForLine(mute, "ready", output)) << output.toStdString();
    const TRun run = RunHelper("second", {"activate", "-AppName:" + app, "k_vari=4711"});
    EXPECT_EQ(run.ExitCode, 3);
    // At least 4.9 s shows the second start waited for an answer before running on its own with
    // exit code 3.
    EXPECT_GE(run.Milliseconds, 4900) << "it waited for the answer";
    // The helpers end when their standard input closes, which is how every test here stops them.
    mute.closeWriteChannel();
    EXPECT_TRUE(mute.waitForFinished(10000));
}

// The running instance takes its lock before it listens; a start in between retries until it does.
TEST_F(SingleInstance, ASecondStartWaitsForAnInstanceThatHasNotBegunToListen) {
    const QString app = UniqueName("Cat");
    TFirstInstance first(app);
    QProcess second;
    // Started after the lock is taken in TFirstInstance's constructor but before Start, so nobody
    // listens yet.
    second.start(HelperPath("second"), {"activate", "-AppName:" + app});
    // It sleeps only between connection attempts: once it sleeps, it has found nobody listening.
    ASSERT_TRUE(WaitFor([&] {
        // /proc/<pid>/wchan names the kernel function the process sleeps in; "nanosleep" there
        // means it is between connection attempts.
        return ReadBytes(QStringLiteral("/proc/%1/wchan").arg(second.processId())).contains("nanosleep");
    }));
    // Only now does the listener start, and the waiting second start must then get through with
    // exit code 0.
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(WaitFor([&] { return first.Received().Texts.size() == 1; }));
}

TEST_F(SingleInstance, TheInstanceThatEndedLeavesItsNameFree) {
    const QString app = UniqueName("Cat");
    {
        TFirstInstance first(app);
        // Leaving the block stops the listener and then frees the lock.
        ASSERT_TRUE(first.Start());
    }
    // Its socket file may be gone or stale; the free lock says that nobody runs.
    const TRun run = RunHelper("second", {"activate", "-AppName:" + app});
    // Exit code 3 within 4 s: the free lock ends the search, whatever socket file was left.
    EXPECT_EQ(run.ExitCode, 3);
    EXPECT_LT(run.Milliseconds, 4000);
}

TEST_F(SingleInstance, MalformedHandOversAreNeverEmitted) {
    const QString app = UniqueName("Cat");
    TFirstInstance first(app);
    ASSERT_TRUE(first.Start());
    // A valid request around a packed command line. The rows below alter its magic (byte 0), its
    // version (byte 4), its length byte or its content.
    const QByteArray valid = HandOverRequest(PackCommandLine({"RQCatalog", "k_vari=1"}));
    QByteArray badMagic = valid;
    badMagic[0] = 'X';
    QByteArray badVersion = valid;
    badVersion[4] = 9;
    QByteArray oversize = HandOverRequest("x");
    oversize[6] = 0x7f;  // announces about 2 GB
    struct Row { const char* Name; QByteArray Request; bool Answered; };
    // Answered tells whether a reply is expected. A request cut off short gets none, and each
    // complete but bad one is refused with "R".
    const Row rows[] = {
        {"cut off (sender gone halfway)", valid.left(valid.size() - 3), false},
        {"packed list without its end", HandOverRequest(QByteArray("RQCatalog\0k_vari=1", 18)), true},
        {"not UTF-8", HandOverRequest(QByteArray("RQ\xff\xfe\0\0\0", 7)), true},
        {"announces more than any command line", oversize, true},
        {"unknown protocol", badMagic, true},
        {"unknown protocol version", badVersion, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        QLocalSocket socket;
        socket.connectToServer(SingleInstanceSocketName());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(row.Request);
        ASSERT_TRUE(socket.waitForBytesWritten(5000));
        if (row.Answered) {
            // The reply may already be buffered, in which case waiting for more would fail.
            ASSERT_TRUE(socket.bytesAvailable() > 0 || socket.waitForReadyRead(5000));
            EXPECT_EQ(socket.read(1), QByteArray("R"));
        }
        // abort drops the connection at once, so the next row starts on a fresh one.
        socket.abort();
    }
    // The first text to arrive is the valid one sent last: none of the rows above was queued.
    QLocalSocket socket;
    socket.connectToServer(SingleInstanceSocketName());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(valid);
    ASSERT_TRUE(socket.waitForBytesWritten(5000));
    ASSERT_TRUE(socket.waitForReadyRead(5000));
    // "A" is the reply for an accepted request, against "R" for the refused rows.
    EXPECT_EQ(socket.read(1), QByteArray("A"));
    ASSERT_TRUE(WaitFor([&] { return !first.Received().Texts.isEmpty(); }));
    // Exactly the valid request's text arrives: no refused row was queued.
    EXPECT_EQ(first.Received().Texts, QStringList({"RQCatalog\tk_vari=1\t"}));
    EXPECT_EQ(first.Received().BringToFront, 1);
}

// A client that connects and stops halfway holds nobody up and is dropped after a while.
TEST_F(SingleInstance, AStalledClientDoesNotBlockTheNextStart) {
    const QString app = UniqueName("Cat");
    TFirstInstance first(app);
    ASSERT_TRUE(first.Start());
    QLocalSocket stalled;
    stalled.connectToServer(SingleInstanceSocketName());
    ASSERT_TRUE(stalled.waitForConnected(5000));
    // Sends only the first 7 bytes of a request, then the client goes quiet.
    stalled.write(HandOverRequest(PackCommandLine({"RQCatalog"})).left(7));
    ASSERT_TRUE(stalled.waitForBytesWritten(5000));
    // The second start gets through while the stalled client is still connected.
    EXPECT_EQ(RunHelper("second", {"activate", "-AppName:" + app}).ExitCode, 0);
    // The listener drops the stalled client on its own within 10 s.
    EXPECT_TRUE(stalled.state() == QLocalSocket::UnconnectedState || stalled.waitForDisconnected(10000));
    ASSERT_TRUE(WaitFor([&] { return !first.Received().Texts.isEmpty(); }));
    // For 500 ms the count stays 1, so the partial request never becomes a text.
    EXPECT_TRUE(HoldsThroughout([&] { return first.Received().Texts.size() == 1; }, 500ms, "only the second start's text"));
}

// The app name feeds the lock and socket names. Whatever it holds, both names must stay in the
// runtime folder, fit a Unix socket address and still work for a hand-over.
TEST_F(SingleInstance, OddApplicationNamesGiveShortPlainNames) {
    struct Row { const char* Name; QString AppName; };
    const Row rows[] = {
        {"slashes", UniqueName("../../etc/") + "/x"},
        {"ten thousand characters", UniqueName("") + QString(10000, u'n')},
        {"blanks, quotes and umlauts", UniqueName("Katalog \"Größe\" ")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TFirstInstance first(row.AppName);
        ASSERT_TRUE(first.Start());
        for (const QString& name : {SingleInstanceLockFileName(), SingleInstanceSocketName()}) {
            // Slashes such as "../../etc/" in the name never lead out of the runtime folder.
            EXPECT_EQ(QFileInfo(name).absolutePath(), FEnv.FilePath("runtime"));
            // At most 107 bytes, so the path plus its terminating zero fits the 108-byte path
            // field of a Unix socket address.
            EXPECT_LE(QFile::encodeName(name).size(), 107);
            EXPECT_TRUE(QFileInfo::exists(name));
        }
        const QStringList args{"activate", "-AppName:" + row.AppName, "k_vari=4711"};
        EXPECT_EQ(RunHelper("second", args).ExitCode, 0);
        ASSERT_TRUE(WaitFor([&] { return !first.Received().Texts.isEmpty(); }));
        EXPECT_EQ(first.Received().Texts, QStringList({Unpacked(HelperPath("second"), args)}));
    }
}

TEST_F(SingleInstance, TheSocketFileIsTheUsersAlone) {
    TFirstInstance first(UniqueName("Cat"));
    ASSERT_TRUE(first.Start());
    // lstat checks the socket file itself rather than whatever a link might point to.
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(SingleInstanceSocketName()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    // No rights for group or others; on failure the mode is printed in octal.
    EXPECT_EQ(info.st_mode & 077, 0u) << std::oct << (info.st_mode & 0777);
}

// Without a session runtime folder the instances meet in "bl-<uid>" in the temporary folder. The last
// one to end leaves nothing there; one that ends while another still runs leaves that one reachable.
TEST_F(SingleInstance, TheLastInstanceLeavesNoFallbackFolderBehind) {
    QProcessEnvironment noRuntime = QProcessEnvironment::systemEnvironment();
    noRuntime.remove("XDG_RUNTIME_DIR");
    const QString temp = FEnv.FilePath("tmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    noRuntime.insert("TMPDIR", temp);
    // The fallback folder is bl- followed by the effective uid, for example bl-1000.
    const QString folder = temp + QStringLiteral("/bl-%1").arg(::geteuid());
    const auto tempEntries = [&] { return QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); };

    const QString appA = UniqueName("Cat"), appB = UniqueName("Dog");
    QProcess a, b;
    QByteArray outA, outB;
    // Starts two first instances under different names in the same fallback folder, each waiting
    // until it prints "ready".
    for (auto [process, app, output] : {std::tuple{&a, appA, &outA}, std::tuple{&b, appB, &outB}}) {
        process->setProcessEnvironment(noRuntime);
        process->start(HelperPath("first"), {"-AppName:" + app});
        ASSERT_TRUE(WaitForLine(*process, "ready", *output)) << output->toStdString();
    }
    // The only entry in the temporary folder is the shared bl-<uid> folder.
    EXPECT_EQ(tempEntries(), QStringList({QFileInfo(folder).fileName()}));
    // QDir::System is needed for the socket files to be listed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size(), 4) << "two locks, two sockets";

    a.closeWriteChannel();
    ASSERT_TRUE(a.waitForFinished(10000));
    EXPECT_EQ(a.exitCode(), 0);
    // Ending A removes only its own lock and socket.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size(), 2) << "the other's lock and socket";
    EXPECT_EQ(RunHelper("second", {"activate", "-AppName:" + appB, "k_vari=1"}, noRuntime).ExitCode, 0)
        << "the instance still running was reached";
    // B prints a "handover" line once it has received the text.
    EXPECT_TRUE(WaitForLine(b, "handover", outB)) << outB.toStdString();

    b.closeWriteChannel();
    ASSERT_TRUE(b.waitForFinished(10000));
    EXPECT_EQ(b.exitCode(), 0);
    // The last instance to end also removes the folder itself.
    EXPECT_EQ(tempEntries(), QStringList()) << "left in the temporary folder";

    // A start after that makes the folder again and is reached as before.
    QProcess c;
    QByteArray outC;
    c.setProcessEnvironment(noRuntime);
    c.start(HelperPath("first"), {"-AppName:" + appA});
    ASSERT_TRUE(WaitForLine(c, "ready", outC)) << outC.toStdString();
    EXPECT_EQ(RunHelper("second", {"activate", "-AppName:" + appA}, noRuntime).ExitCode, 0);
    c.closeWriteChannel();
    ASSERT_TRUE(c.waitForFinished(10000));
    // The folder is gone again once C ends.
    EXPECT_EQ(tempEntries(), QStringList());
}

// Runs a first instance as a freshly created user, with a runtime folder owned by that user. Tests
// can then start clients as root, as that user, or as another account.
class SingleInstanceUsers : public SingleInstance {
protected:
    void SetUp() override {
        SingleInstance::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to create the users";
        ASSERT_TRUE(FUser.Created());
        // The user's runtime folder; the folders above it only to pass through.
        ASSERT_EQ(::chmod(QFile::encodeName(FEnv.Root()).constData(), 0711), 0);
        FRuntime = FEnv.FilePath("runtime-user");
        ASSERT_TRUE(QDir().mkpath(FRuntime));
        // Owned by the test user with mode 0700, so of the other accounts only root can enter it.
        ASSERT_EQ(::chown(QFile::encodeName(FRuntime).constData(), FUser.Uid(), 65534), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(FRuntime).constData(), 0700), 0);
        FEnvironment = QProcessEnvironment::systemEnvironment();
        FEnvironment.insert("XDG_RUNTIME_DIR", FRuntime);
        FApp = UniqueName("Cat");
        FFirst.setProcessEnvironment(FEnvironment);
        // FUser.As supplies the setpriv arguments that run the helper as the test user.
        FFirst.start("setpriv", FUser.As(HelperPath("first")) + QStringList{"-AppName:" + FApp});
        ASSERT_TRUE(WaitForLine(FFirst, "ready", FOutput)) << FOutput.toStdString();
    }
    void TearDown() override {
        // Stops the instance by closing its input; after a skip or failed SetUp it was never
        // started.
        if (FFirst.state() != QProcess::NotRunning) {
            FFirst.closeWriteChannel();
            FFirst.waitForFinished(10000);
        }
    }
    // Runs a helper as root (AsUser false) or as the running instance's user.
    int Run(const char* Name, const QStringList& Arguments, bool AsUser) {
        QProcess process;
        process.setProcessEnvironment(FEnvironment);
        if (AsUser)
            process.start("setpriv", FUser.As(HelperPath(Name)) + Arguments);
        else
            process.start(HelperPath(Name), Arguments);
        // -1 reports a helper that did not end within 30 s.
        if (!process.waitForFinished(30000))
            return -1;
        return process.exitCode();
    }
    QByteArray HandOvers() {
        FOutput += FFirst.readAllStandardOutput();
        // Everything printed after the ready line; the +6 skips "ready" and its newline.
        return FOutput.mid(FOutput.indexOf("ready") + 6);
    }
    // The socket of the running instance: names are the user's, so compute them as the user.
    QString SocketOfFirst() {
        // Lists the folder instead of computing the name, since names are derived for the caller's
        // own user. Returns empty unless exactly one socket is there.
        const QStringList sockets = QDir(FRuntime).entryList({"*.sock"}, QDir::System);
        return sockets.size() == 1 ? FRuntime + u'/' + sockets.front() : QString();
    }

    TTestUser FUser{UniqueName("blsi")};
    QString FRuntime;
    QProcessEnvironment FEnvironment;
    QString FApp;
    QProcess FFirst;
    QByteArray FOutput;
};

TEST_F(SingleInstanceUsers, AnotherUserCannotHandOver) {
    const QString socket = SocketOfFirst();
    ASSERT_FALSE(socket.isEmpty());
    struct Row { const char* Name; QString Program; QStringList Arguments; int Expected; };
    const Row rows[] = {
        // Folder and socket rights keep another account out before it can connect.
        {"another user", "setpriv",
         {"--reuid=65534", "--regid=65534", "--clear-groups", HelperPath("connect"), socket, "k_vari=1"}, 1},
        // Root passes every right; the listener itself refuses a peer that is not its user.
        {"root", HelperPath("connect"), {socket, "k_vari=1"}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        QProcess process;
        process.setProcessEnvironment(FEnvironment);
        process.start(row.Program, row.Arguments);
        ASSERT_TRUE(process.waitForFinished(30000));
        // Exit code 1 means the account could not connect, and 2 means it connected but was
        // refused.
        EXPECT_EQ(process.exitCode(), row.Expected);
    }
    // The user's own start gets through, and its text is the first the instance received.
    EXPECT_EQ(Run("connect", {socket, "k_vari=2"}, true), 0);
    ASSERT_TRUE(WaitFor([&] { return HandOvers().contains('\n'); }));
    // mid(9) skips "handover " before the hex text, which decodes to the unpacked command line.
    EXPECT_EQ(QByteArray::fromHex(HandOvers().mid(9).trimmed()),
              Unpacked(HelperPath("connect"), {socket, "k_vari=2"}).toUtf8());
}

TEST_F(SingleInstanceUsers, AnElevatedSecondStartRunsOnItsOwn) {
    // As root the start counts as elevated, runs on its own and hands nothing over.
    EXPECT_EQ(Run("second", {"run", "-AppName:" + FApp, "k_vari=1"}, false), 3);
    // The same start as the user is handed over, and it is the first text the instance received.
    EXPECT_EQ(Run("second", {"run", "-AppName:" + FApp, "k_vari=2"}, true), 0);
    ASSERT_TRUE(WaitFor([&] { return HandOvers().contains('\n'); }));
    EXPECT_EQ(QByteArray::fromHex(HandOvers().mid(9).trimmed()),
              Unpacked(HelperPath("second"), {"run", "-AppName:" + FApp, "k_vari=2"}).toUtf8());
}
