/*
 * Implements the shared test helpers: gtest printers for Qt strings and bytes, an environment
 * redirect whose constructor records and whose destructor restores every variable it touched, and
 * polling waits that keep the Qt event loop running. WaitFor is the base of the timing helpers:
 * HoldsThroughout inverts it, and the Eventually template in the header builds on it. The
 * recording presenter takes the process-wide presenter slot for its lifetime and guards its lists
 * with one mutex, so engine callbacks and the test thread can both reach it. TTestUser creates and
 * removes a system account through the useradd, id and userdel programs.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <ostream>

// gtest calls these overloads when a failure message prints a QString or QByteArray, so values
// show as readable quoted text instead of raw object bytes.
void PrintTo(const QString& Value, std::ostream* Out) { *Out << '"' << Value.toStdString() << '"'; }

// Bytes are printed as space-separated hexadecimal, e.g. the bytes "ab" print as "61 62", so
// control characters and non-UTF-8 data stay visible.
void PrintTo(const QByteArray& Value, std::ostream* Out) { *Out << '"' << Value.toHex(' ').toStdString() << '"'; }

// Every variable goes through Set, so its earlier value is recorded before it is overwritten; the
// folders are made first so programs under test find them in place.
TTempEnvironment::TTempEnvironment() {
    const QString root = FDir.path();
    const std::pair<const char*, const char*> folders[] = {
        {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},   {"XDG_RUNTIME_DIR", "runtime"},
        {"XDG_DOCUMENTS_DIR", "documents"}, {"BL_PROGRAMDATA", "programdata"}, {"BL_WINDIR", "windows"},
        {"BL_REGISTRY_ROOT", "registry"}, {"TMPDIR", "tmp"}, {"HOME", "home"},
    };
    for (const auto& [name, folder] : folders) {
        const QString path = root + "/" + folder;
        QDir().mkpath(path);
        Set(name, path);
    }
    // The XDG base-directory specification wants the runtime folder accessible to its owner only,
    // so the mode is cut down to owner read, write and execute.
    QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Variables that existed get their old bytes back and those that did not exist are removed. FDir
// is a member, so the temporary folder is deleted only after this body has restored the
// environment.
TTempEnvironment::~TTempEnvironment() {
    for (const auto& [name, value] : FSaved) {
        if (value)
            qputenv(name.c_str(), *value);
        else
            qunsetenv(name.c_str());
    }
}

void TTempEnvironment::Set(const char* Name, const QString& Value) {
    // Only the first Set of a name records the prior value, so setting the same variable twice
    // still restores the value from before the object existed, not the intermediate one.
    if (!FSaved.contains(Name))
        FSaved[Name] = qEnvironmentVariableIsSet(Name) ? std::optional<QByteArray>(qgetenv(Name)) : std::nullopt;
    // QFile::encodeName gives the local 8-bit file-name encoding, which is what programs reading
    // the variable as a path expect.
    qputenv(Name, QFile::encodeName(Value));
}

// The predicate is tried before any waiting, so a condition that already holds returns true at
// once, and even a zero timeout polls once. One round processes events for up to 10 ms when an
// application object exists and then sleeps 5 ms, so a poll comes roughly every 5 to 15 ms.
bool WaitFor(const std::function<bool()>& Predicate, std::chrono::milliseconds Timeout) {
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    while (!Predicate()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

::testing::AssertionResult HoldsThroughout(const std::function<bool()>& Predicate, std::chrono::milliseconds Period,
                                           const std::string& What) {
    const auto start = std::chrono::steady_clock::now();
    // The condition held throughout exactly when waiting for it to fail runs into the timeout;
    // otherwise the failure reports how long it lasted, e.g. "one reload stopped holding after 40
    // of the 300 ms waited".
    if (!WaitFor([&] { return !Predicate(); }, Period))
        return ::testing::AssertionSuccess() << What << " held for " << Period.count() << " ms";
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return ::testing::AssertionFailure() << What << " stopped holding after " << after.count() << " of the "
                                         << Period.count() << " ms waited";
}

// Each literal is decoded as UTF-8, so table rows may hold non-ASCII text written as UTF-8 bytes.
QStringList Strings(std::initializer_list<const char*> Items) {
    QStringList result;
    for (const char* item : Items)
        result.append(QString::fromUtf8(item));
    return result;
}

void WriteBytes(const QString& Path, const QByteArray& Bytes) {
    // The parent folder is created first so callers may name files in folders that do not exist
    // yet.
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile file(Path);
    // gtest's ASSERT macros can only be used in functions returning void, which is why this helper
    // reports nothing back; a failure ends the helper early.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    ASSERT_EQ(file.write(Bytes), Bytes.size());
}

// A file that cannot be opened gives an empty array, so a missing file and an empty file compare
// the same.
QByteArray ReadBytes(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// InstallPresenter returns the presenter it replaces; keeping it lets the destructor put it back,
// so nested recorders unwind in order.
TRecordingPresenter::TRecordingPresenter() : FPrevious(InstallPresenter(this)) {}

TRecordingPresenter::~TRecordingPresenter() { InstallPresenter(FPrevious); }

// Every message is recorded, then scripted answers are used first-in first-out. Without one, the
// message's DefaultAnswer is returned, except that a default of 0 with buttons present falls back
// to the first button's Id.
int TRecordingPresenter::Present(TPresenterMessage& Message) {
    std::lock_guard guard(FLock);
    FMessages.push_back(Message);
    if (FScriptedAnswers.empty())
        return Message.DefaultAnswer == 0 && !Message.Buttons.empty() ? Message.Buttons.front().Id : Message.DefaultAnswer;
    const int answer = FScriptedAnswers.front();
    FScriptedAnswers.erase(FScriptedAnswers.begin());
    return answer;
}

// The request is recorded before FileName is filled in, so FileRequests shows what the code asked
// for. Without a scripted name the dialog counts as cancelled.
bool TRecordingPresenter::PresentFileDialog(TPresenterFileRequest& Request) {
    std::lock_guard guard(FLock);
    FFileRequests.push_back(Request);
    if (FScriptedFileNames.isEmpty())
        return false;
    Request.FileName = FScriptedFileNames.takeFirst();
    return true;
}

void TRecordingPresenter::PresentErrorDetails(const TPresenterErrorDetails& Request) {
    std::lock_guard guard(FLock);
    FErrorDetails.push_back(Request);
}

void TRecordingPresenter::ScriptFileAnswer(const QString& FileName) {
    std::lock_guard guard(FLock);
    FScriptedFileNames.append(FileName);
}

// Copies are taken under the lock, so a test can inspect them while other threads may still be
// presenting.
std::vector<TPresenterErrorDetails> TRecordingPresenter::ErrorDetails() const {
    std::lock_guard guard(FLock);
    return FErrorDetails;
}

std::vector<TPresenterFileRequest> TRecordingPresenter::FileRequests() const {
    std::lock_guard guard(FLock);
    return FFileRequests;
}

void TRecordingPresenter::ScriptAnswer(int Answer) {
    std::lock_guard guard(FLock);
    FScriptedAnswers.push_back(Answer);
}

std::vector<TPresenterMessage> TRecordingPresenter::Messages() const {
    std::lock_guard guard(FLock);
    return FMessages;
}

// useradd runs with -M (no home folder), -N (no group of its own) and a nologin shell; the account
// counts as created only on exit code 0, otherwise the uid stays 0. The uid is then read back with
// id -u.
TTestUser::TTestUser(const QString& Name) : FName(Name) {
    FCreated = QProcess::execute(QStringLiteral("useradd"),
                                 {QStringLiteral("-M"), QStringLiteral("-N"), QStringLiteral("-s"),
                                  QStringLiteral("/usr/sbin/nologin"), FName}) == 0;
    if (!FCreated)
        return;
    QProcess id;
    id.start(QStringLiteral("id"), {QStringLiteral("-u"), FName});
    id.waitForFinished();
    FUid = id.readAllStandardOutput().trimmed().toUInt();
}

// Only an account this object created is removed, so a name that already existed, which makes
// useradd fail, is left alone.
TTestUser::~TTestUser() {
    if (FCreated)
        QProcess::execute(QStringLiteral("userdel"), {FName});
}

// The list is setpriv's options followed by the program: real and effective user set to this
// account, group 65534, supplementary groups dropped.
QStringList TTestUser::As(const QString& Program) const {
    return {QStringLiteral("--reuid=%1").arg(FUid), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
            Program};
}
