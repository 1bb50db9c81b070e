// SingleInstance.h: a start with -AppName: hands its command line to the running instance of the
// same name (same user, same display) and ends. The running instance holds a flock lock in the user's
// runtime folder and listens on a local socket beside it; its listener runs on a thread of its own,
// so a second start is answered at once even while the GUI thread is busy starting the catalogue,
// and the hand-over reaches the GUI thread as a queued signal. An elevated (root) process never takes
// part. The routines and their process-wide state belong to the GUI thread; nothing here raises.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QThread;
class TSingleInstanceServer;

// The largest packed command line a running instance takes; Linux limits a whole command line to
// about 2 MB, a single argument to 128 KB.
constexpr qsizetype MaxHandOverSize = 1024 * 1024;

// Whether Param is the switch Name: "-" or "/", then Name in any case ("-AppName:Cat", "/appname:Cat").
bool IsSwitch(const QString& Param, const QString& Name);
// Params is the argument vector, the executable first (ParamStr 0 .. ParamCount); the forms without
// it read the process's own arguments.
QString GetSwitchValue(const QString& Name, const QStringList& Params);
QString GetSwitchValue(const QString& Name);
bool UseSingleInstance();
// Names the lock after BaseName + the -AppName: value and the socket after "BRINGTOFRONT" + that
// value, in the user's runtime folder. When no runtime folder can be used the names stay empty and
// every later step behaves as if no instance ran.
void InitSingleInstance(const QString& BaseName, const QStringList& Params);
void InitSingleInstance(const QString& BaseName);
// True when a running instance took the command line (Force: when it was asked to come to the
// front, without waiting for its answer). When no instance runs, the lock is kept: taking it and
// letting it go would let a first instance starting at the same moment miss it.
// A running instance that refuses the command line (larger than MaxHandOverSize, or not readable)
// also counts as having taken it, with HandOverRejected() then true: the caller says so and ends.
bool ActivateRunningInstance(const QStringList& SwitchNames, bool Force);
bool HandOverRejected();
// Each argument as UTF-8 followed by a zero byte, then two more zero bytes.
QByteArray PackCommandLine(const QStringList& Params);
QByteArray PackCommandLine();
// The zero-terminated strings up to the first empty one, each followed by a tab. Nothing for a
// buffer that ends before that empty string, holds anything but zeros behind it, is not UTF-8 or is
// larger than MaxHandOverSize.
std::optional<QString> UnpackCommandLine(const QByteArray& Buffer);
// 0 means the current process; a process whose entry is hidden from us counts as elevated.
bool IsProcessElevated(qint64 ProcessId);

// What InitSingleInstance chose; empty before it ran.
QString SingleInstanceMutexName();
QString SingleInstanceMessageName();
QString SingleInstanceLockFileName();
QString SingleInstanceSocketName();

// What a second instance sends: a header (magic, protocol version, kind, payload length), the
// activation token and the packed command line. The running instance answers one byte.
QByteArray HandOverRequest(const QByteArray& PackedCommandLine, const QString& ActivationToken = {});
// What the desktop gave this start to bring a window forward with: $XDG_ACTIVATION_TOKEN (Wayland),
// else $DESKTOP_STARTUP_ID (X11 startup notification); empty when neither is set. Read at the first
// call, which must come before the application object exists: Qt's X11 plugin takes
// DESKTOP_STARTUP_ID out of the environment.
QString OwnActivationToken();

// The mutex of a start with single-instance handling: holds (or keeps) the instance lock, never
// waiting, for its lifetime. Not owned when a running instance that did not answer holds it; the
// process then runs on its own, as with an existing Windows mutex.
class TSingleInstanceMutex {
public:
    TSingleInstanceMutex();
    ~TSingleInstanceMutex();
    TSingleInstanceMutex(const TSingleInstanceMutex&) = delete;
    TSingleInstanceMutex& operator=(const TSingleInstanceMutex&) = delete;
    bool Owned() const { return FOwned; }

private:
    bool FOwned = false;
};

// The running instance's side. Lives on the GUI thread; its server lives on a thread of its own.
// Connect the signals, then Start; stop it (or delete it) before the mutex is released, since
// closing removes the socket file.
class TSingleInstanceListener : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstanceListener(QObject* AOwner = nullptr);
    ~TSingleInstanceListener() override;

    // Listens on SingleInstanceSocketName(), owner-only, while this process holds the instance lock;
    // false (nothing started) otherwise.
    bool Start();
    void Stop();
    bool IsListening() const { return FThread != nullptr; }

signals:
    // Emitted on the listener's thread (the GUI thread) for every accepted hand-over, in this order.
    // ActivationToken: what the second start's desktop gave it (OwnActivationToken), possibly empty.
    void BringToFrontRequested(const QString& ActivationToken);
    void HandOverReceived(const QString& AUnpackedText);

private:
    QThread* FThread = nullptr;                // runs FServer's event loop
    TSingleInstanceServer* FServer = nullptr;  // lives in FThread; deleted there when it finishes
};
