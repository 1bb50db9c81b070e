// TestSupport.h: what every test needs: readable QString output, a temporary environment that keeps
// tests away from the real home folder, and a deadline wait instead of fixed sleeps.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "util/Presenter.h"

void PrintTo(const QString& Value, std::ostream* Out);
void PrintTo(const QByteArray& Value, std::ostream* Out);

// Points XDG_*, BL_* and TMPDIR at folders below one temporary folder for the lifetime of the object
// and restores the previous values afterwards.
class TTempEnvironment {
public:
    TTempEnvironment();
    ~TTempEnvironment();
    TTempEnvironment(const TTempEnvironment&) = delete;
    TTempEnvironment& operator=(const TTempEnvironment&) = delete;

    QString Root() const { return FDir.path(); }
    QString FilePath(const QString& Name) const { return FDir.filePath(Name); }
    void Set(const char* Name, const QString& Value);

private:
    QTemporaryDir FDir;
    std::map<std::string, std::optional<QByteArray>> FSaved;  // previous values, restored last
};

// Polls Predicate until it holds or Timeout has passed; processes Qt events between polls.
bool WaitFor(const std::function<bool()>& Predicate,
             std::chrono::milliseconds Timeout = std::chrono::seconds(10));

// For whatever happens asynchronously (log lines, requests, windows, processes, files): polls Actual
// until it equals Expected or Timeout has passed; a failure names the last value seen.
template <typename Getter, typename Value>
::testing::AssertionResult Eventually(Getter&& Actual, const Value& Expected,
                                      std::chrono::milliseconds Timeout = std::chrono::seconds(10)) {
    std::decay_t<std::invoke_result_t<Getter&>> last{};
    if (WaitFor([&] { return (last = Actual()) == Expected; }, Timeout))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << ::testing::PrintToString(Expected) << " within "
                                         << Timeout.count() << " ms, last seen " << ::testing::PrintToString(last);
}

// For what must not happen: watches Predicate for the whole Period (a stated, fixed wait) and fails
// as soon as it stops holding. What names the condition in the failure.
::testing::AssertionResult HoldsThroughout(const std::function<bool()>& Predicate, std::chrono::milliseconds Period,
                                           const std::string& What);

// A list of UTF-8 literals, for the rows of a table.
QStringList Strings(std::initializer_list<const char*> Items);

// Writes Bytes to a new file at Path (folders created); fails the test when that is impossible.
void WriteBytes(const QString& Path, const QByteArray& Bytes);
QByteArray ReadBytes(const QString& Path);

// Records every message, file request and error-details request instead of showing it and answers
// from a script, else the default answer (file dialogs: cancelled). Installs itself for its lifetime.
class TRecordingPresenter : public TPresenter {
public:
    TRecordingPresenter();
    ~TRecordingPresenter() override;
    int Present(TPresenterMessage& Message) override;
    bool PresentFileDialog(TPresenterFileRequest& Request) override;
    void PresentErrorDetails(const TPresenterErrorDetails& Request) override;

    void ScriptAnswer(int Answer);
    // The next file dialog is confirmed with FileName.
    void ScriptFileAnswer(const QString& FileName);
    std::vector<TPresenterMessage> Messages() const;
    std::vector<TPresenterFileRequest> FileRequests() const;
    std::vector<TPresenterErrorDetails> ErrorDetails() const;

private:
    mutable std::mutex FLock;  // protects the lists below
    std::vector<TPresenterMessage> FMessages;
    std::vector<TPresenterFileRequest> FFileRequests;
    std::vector<TPresenterErrorDetails> FErrorDetails;
    std::vector<int> FScriptedAnswers;
    QStringList FScriptedFileNames;
    TPresenter* FPrevious = nullptr;
};

// An account of its own for a process that must not run as root, removed afterwards; only root can
// create it. Its group is nogroup.
class TTestUser {
public:
    explicit TTestUser(const QString& Name);
    ~TTestUser();
    TTestUser(const TTestUser&) = delete;
    TTestUser& operator=(const TTestUser&) = delete;
    bool Created() const { return FCreated; }
    uint Uid() const { return FUid; }
    // The arguments of setpriv that run Program as this user.
    QStringList As(const QString& Program) const;

private:
    QString FName;
    bool FCreated = false;
    uint FUid = 0;
};
