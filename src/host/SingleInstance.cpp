#include "host/SingleInstance.h"

#include "logging/BLLogging.h"
#include "platform/ChildProcess.h"
#include "platform/FileLock.h"
#include "platform/InstanceLock.h"
#include "platform/ProcessInfo.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// How long a second instance waits for the running one to answer, connection attempts included.
constexpr auto AnswerTimeout = 5000ms;
// The pause between connection attempts while the running instance holds its lock but does not
// listen yet.
constexpr auto ConnectRetryInterval = 10ms;
// How long the listener keeps a connection that has not delivered its whole request.
constexpr auto RequestTimeout = 5000ms;

// Request: magic, protocol version, kind, payload length (32 bits, big-endian), payload. The payload
// starts with the activation token (its length in 16 bits, big-endian, then UTF-8); a hand-over's
// packed command line follows.
constexpr char RequestMagic[4] = {'R', 'Q', 'S', 'I'};
constexpr char ProtocolVersion = 2;
constexpr qsizetype TokenLengthSize = 2;
// Tokens are short (a UUID, a host name and a time); anything longer is not one.
constexpr qsizetype MaxTokenSize = 1024;
constexpr qsizetype HeaderSize = 4 + 1 + 1 + 4;
enum class TRequestKind : char { rkBringToFront = 1, rkHandOver = 2 };
// The one-byte answer.
constexpr char AnswerAccepted = 'A';
constexpr char AnswerRejected = 'R';

struct TSingleInstanceState {
    QString MutexName;
    QString MessageName;
    Platform::TInstanceFileNames Names;      // empty when no runtime folder could be used
    std::unique_ptr<Platform::TLockFile> Lock;  // the instance lock, once tried
    bool HandOverRejected = false;              // the last hand-over was refused or too large to send
};

TSingleInstanceState& State() {
    static TSingleInstanceState state;
    return state;
}

void LogWarning(const QString& Operation, const QString& Text) {
    AddToLog(TMessageLogType::tmlWarning, TLogChannel::lcApplication, QString(), false,
             QStringLiteral("SingleInstance.") + Operation + QStringLiteral(": ") + Text);
}

enum class TLockOutcome : int { loTaken = 0, loHeldElsewhere = 1, loFailed = 2 };

// How often the lock is tried again when its folder went away under us.
constexpr int FolderRecreations = 3;

// One attempt at the instance lock; kept when taken.
TLockOutcome TryInstanceLock() {
    TSingleInstanceState& state = State();
    if (state.Names.LockFileName.isEmpty())
        return TLockOutcome::loFailed;
    for (int attempt = 0;; ++attempt) {
        if (!state.Lock)
            state.Lock = std::make_unique<Platform::TLockFile>(state.Names.LockFileName);
        const Platform::TResult locked = state.Lock->Lock(true, 0ms);
        if (locked)
            return TLockOutcome::loTaken;
        if (locked.Status == Platform::TStatus::stLocked)
            return TLockOutcome::loHeldElsewhere;
        // The last instance of the user removed the fallback folder as it ended, just after we had
        // chosen it: it is made again.
        if (locked.Status == Platform::TStatus::stNotFound && attempt < FolderRecreations &&
            Platform::InstanceFileNames(state.MutexName, state.MessageName, state.Names)) {
            state.Lock.reset();
            continue;
        }
        LogWarning(QStringLiteral("Lock"), locked.ErrorText);
        return TLockOutcome::loFailed;
    }
}

QByteArray Request(TRequestKind Kind, const QString& ActivationToken, const QByteArray& Packed) {
    const QByteArray token = ActivationToken.toUtf8().left(MaxTokenSize);
    char tokenLength[TokenLengthSize];
    qToBigEndian(static_cast<quint16>(token.size()), tokenLength);
    const QByteArray payload = QByteArray(tokenLength, TokenLengthSize) + token + Packed;
    QByteArray request(RequestMagic, sizeof RequestMagic);
    request.append(ProtocolVersion);
    request.append(static_cast<char>(Kind));
    char length[4];
    qToBigEndian(static_cast<quint32>(payload.size()), length);
    request.append(length, sizeof length);
    request.append(payload);
    return request;
}

int Remaining(const QDeadlineTimer& Deadline) {
    return static_cast<int>(Deadline.remainingTime());
}

enum class TDelivery : int { dlAccepted = 0, dlRejected = 1, dlNoAnswer = 2 };

// Sends Request and, unless WaitForAnswer is false, waits for the answer; all within Deadline.
TDelivery Deliver(const QString& SocketName, const QByteArray& Request, bool WaitForAnswer, const QDeadlineTimer& Deadline) {
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(SocketName);
        if (socket.waitForConnected(Remaining(Deadline)))
            break;
        // The running instance takes its lock before it listens: try again until it does, unless
        // it has ended meanwhile (its lock is then ours) or the time is up.
        if (Deadline.hasExpired() || TryInstanceLock() != TLockOutcome::loHeldElsewhere)
            return TDelivery::dlNoAnswer;
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
            ConnectRetryInterval, std::chrono::milliseconds(Deadline.remainingTime())));
    }
    socket.write(Request);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(Remaining(Deadline)))
            return TDelivery::dlNoAnswer;
    }
    if (!WaitForAnswer)
        return TDelivery::dlAccepted;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(Remaining(Deadline)))
            return TDelivery::dlNoAnswer;
    }
    char answer = 0;
    if (!socket.getChar(&answer))
        return TDelivery::dlNoAnswer;
    return answer == AnswerAccepted ? TDelivery::dlAccepted : TDelivery::dlRejected;
}

}  // namespace

// The listener's server: lives on the listener's thread and answers each request there.
class TSingleInstanceServer : public QObject {
    Q_OBJECT
public:
    bool Listen(const QString& SocketName) {
        FServer = new QLocalServer(this);
        FServer->setSocketOptions(QLocalServer::UserAccessOption);
        // Only the lock holder listens, so a socket file found here is left by an instance that died.
        QLocalServer::removeServer(SocketName);
        connect(FServer, &QLocalServer::newConnection, this, &TSingleInstanceServer::Accept);
        if (FServer->listen(SocketName))
            return true;
        LogWarning(QStringLiteral("Listen"), SocketName + QStringLiteral(": ") + FServer->errorString());
        return false;
    }

signals:
    void BringToFront(const QString& ActivationToken);
    void HandOver(const QString& Text);

private:
    void Accept() {
        while (QLocalSocket* socket = FServer->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // The socket file is the user's alone; the peer check also keeps root out.
            if (!Platform::IsPeerOfSameUser(socket->socketDescriptor())) {
                LogWarning(QStringLiteral("Accept"), QStringLiteral("a process of another user was refused"));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
            QTimer::singleShot(RequestTimeout, socket, [socket] { socket->abort(); });
            Read(socket);
        }
    }

    void Answer(QLocalSocket* Socket, char Reply) {
        // Answered once; later bytes from this peer are not read.
        disconnect(Socket, &QLocalSocket::readyRead, this, nullptr);
        Socket->write(&Reply, 1);
        Socket->disconnectFromServer();
    }

    void Reject(QLocalSocket* Socket, const QString& Reason) {
        LogWarning(QStringLiteral("Read"), QStringLiteral("hand-over rejected: ") + Reason);
        Answer(Socket, AnswerRejected);
    }

    void Read(QLocalSocket* Socket) {
        if (Socket->bytesAvailable() < HeaderSize)
            return;
        const QByteArray header = Socket->peek(HeaderSize);
        const auto kind = static_cast<TRequestKind>(header.at(5));
        const quint32 length = qFromBigEndian<quint32>(header.constData() + 6);
        if (!header.startsWith(QByteArrayView(RequestMagic, sizeof RequestMagic)) || header.at(4) != ProtocolVersion)
            return Reject(Socket, QStringLiteral("unknown protocol"));
        if (kind != TRequestKind::rkBringToFront && kind != TRequestKind::rkHandOver)
            return Reject(Socket, QStringLiteral("unknown request %1").arg(int(kind)));
        if (length > quint32(TokenLengthSize + MaxTokenSize + MaxHandOverSize))
            return Reject(Socket, QStringLiteral("%1 bytes are too many").arg(length));
        if (Socket->bytesAvailable() < HeaderSize + qint64(length))
            return;  // more to come; the request time-out drops a sender that stops halfway
        Socket->skip(HeaderSize);
        const QByteArray payload = Socket->read(length);
        const qsizetype tokenSize =
            payload.size() < TokenLengthSize ? -1 : qFromBigEndian<quint16>(payload.constData());
        if (tokenSize < 0 || tokenSize > MaxTokenSize || payload.size() < TokenLengthSize + tokenSize)
            return Reject(Socket, QStringLiteral("no activation token field"));
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString token = decoder.decode(payload.mid(TokenLengthSize, tokenSize));
        if (decoder.hasError())
            return Reject(Socket, QStringLiteral("activation token not UTF-8"));
        const QByteArray packed = payload.mid(TokenLengthSize + tokenSize);
        if (kind == TRequestKind::rkBringToFront) {
            if (!packed.isEmpty())
                return Reject(Socket, QStringLiteral("bring-to-front with a command line"));
            Answer(Socket, AnswerAccepted);
            emit BringToFront(token);
            return;
        }
        const std::optional<QString> text = UnpackCommandLine(packed);
        if (!text)
            return Reject(Socket, QStringLiteral("not a packed UTF-8 command line"));
        Answer(Socket, AnswerAccepted);
        emit BringToFront(token);
        emit HandOver(*text);
    }

    QLocalServer* FServer = nullptr;  // child
};

bool IsSwitch(const QString& Param, const QString& Name) {
    return Param.size() >= 2 && (Param.at(0) == u'-' || Param.at(0) == u'/') &&
           QStringView(Param).mid(1, Name.size()).compare(Name, Qt::CaseInsensitive) == 0;
}

QString GetSwitchValue(const QString& Name, const QStringList& Params) {
    for (qsizetype i = 1; i < Params.size(); ++i)
        if (IsSwitch(Params.at(i), Name))
            return Params.at(i).mid(1 + Name.size());
    return QString();
}

namespace {

// ParamStr 0 .. ParamCount: the process's argument vector as the kernel keeps it, read once; the
// application object sees only the arguments meant for Qt.
const QStringList& ProcessParams() {
    static const QStringList params = Platform::ProcessArguments(Platform::CurrentProcessId());
    return params;
}

}  // namespace

QString GetSwitchValue(const QString& Name) {
    return GetSwitchValue(Name, ProcessParams());
}

bool UseSingleInstance() {
    return !IsProcessElevated(0) && !GetSwitchValue(QStringLiteral("AppName:")).isEmpty();
}

void InitSingleInstance(const QString& BaseName, const QStringList& Params) {
    TSingleInstanceState& state = State();
    const QString app = GetSwitchValue(QStringLiteral("AppName:"), Params);
    state.MutexName = BaseName + app;
    state.MessageName = QStringLiteral("BRINGTOFRONT") + app;
    state.Names = {};
    state.Lock.reset();
    if (const Platform::TResult found = Platform::InstanceFileNames(state.MutexName, state.MessageName, state.Names);
        !found) {
        state.Names = {};
        LogWarning(QStringLiteral("InitSingleInstance"), found.ErrorText);
    }
}

void InitSingleInstance(const QString& BaseName) {
    InitSingleInstance(BaseName, ProcessParams());
}

bool ActivateRunningInstance(const QStringList& SwitchNames, bool Force) {
    bool any = Force || !GetSwitchValue(QStringLiteral("AppName:")).isEmpty();
    for (const QString& name : SwitchNames)
        any = any || !GetSwitchValue(name).isEmpty();
    if (!any)
        return false;
    const QDeadlineTimer deadline(AnswerTimeout);
    if (TryInstanceLock() != TLockOutcome::loHeldElsewhere)
        return false;
    State().HandOverRejected = false;
    if (Force)
        return Deliver(State().Names.SocketName, Request(TRequestKind::rkBringToFront, OwnActivationToken(), {}), false,
                       deadline) == TDelivery::dlAccepted;
    // A command line the running instance would refuse is not sent; refused or not sent, the start
    // ends: going on would open a second window of the same catalogue.
    const QByteArray packed = PackCommandLine();
    const TDelivery delivery = packed.size() > MaxHandOverSize
                                   ? TDelivery::dlRejected
                                   : Deliver(State().Names.SocketName, HandOverRequest(packed, OwnActivationToken()), true,
                                             deadline);
    if (delivery == TDelivery::dlRejected) {
        LogWarning(QStringLiteral("ActivateRunningInstance"),
                   QStringLiteral("hand-over of %1 bytes not accepted").arg(QString::number(packed.size())));
        State().HandOverRejected = true;
    }
    return delivery != TDelivery::dlNoAnswer;
}

bool HandOverRejected() { return State().HandOverRejected; }

QByteArray PackCommandLine(const QStringList& Params) {
    QByteArray buffer;
    for (const QString& param : Params) {
        buffer.append(param.toUtf8());
        buffer.append('\0');
    }
    buffer.append(2, '\0');
    return buffer;
}

QByteArray PackCommandLine() {
    return PackCommandLine(ProcessParams());
}

std::optional<QString> UnpackCommandLine(const QByteArray& Buffer) {
    if (Buffer.size() > MaxHandOverSize)
        return std::nullopt;
    QByteArray utf8;
    for (qsizetype pos = 0;;) {
        const qsizetype end = Buffer.indexOf('\0', pos);
        if (end < 0)
            return std::nullopt;  // cut off before the empty string that ends the list
        if (end == pos)
            break;
        utf8.append(Buffer.constData() + pos, end - pos);
        utf8.append('\t');
        pos = end + 1;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(utf8);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool IsProcessElevated(qint64 ProcessId) {
    if (ProcessId == 0)
        return Platform::IsElevated();
    uint uid = 0;
    const Platform::TResult read = Platform::ProcessEffectiveUserId(ProcessId, uid);
    if (read)
        return uid == 0;
    return read.Status == Platform::TStatus::stAccessDenied;
}

QString SingleInstanceMutexName() {
    return State().MutexName;
}

QString SingleInstanceMessageName() {
    return State().MessageName;
}

QString SingleInstanceLockFileName() {
    return State().Names.LockFileName;
}

QString SingleInstanceSocketName() {
    return State().Names.SocketName;
}

QByteArray HandOverRequest(const QByteArray& PackedCommandLine, const QString& ActivationToken) {
    return Request(TRequestKind::rkHandOver, ActivationToken, PackedCommandLine);
}

QString OwnActivationToken() {
    static const QString token = [] {
        const QString wayland = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
        return wayland.isEmpty() ? qEnvironmentVariable("DESKTOP_STARTUP_ID") : wayland;
    }();
    return token;
}

TSingleInstanceMutex::TSingleInstanceMutex() {
    const TSingleInstanceState& state = State();
    FOwned = (state.Lock && state.Lock->IsLocked()) || TryInstanceLock() == TLockOutcome::loTaken;
}

TSingleInstanceMutex::~TSingleInstanceMutex() {
    TSingleInstanceState& state = State();
    if (!FOwned || !state.Lock)
        return;
    // Nothing stays behind: the lock file goes while still held, then the fallback folder when no
    // other instance uses it.
    state.Lock->RemoveAndRelease();
    Platform::RemoveFallbackFolderIfEmpty(state.Names);
}

TSingleInstanceListener::TSingleInstanceListener(QObject* AOwner) : QObject(AOwner) {}

TSingleInstanceListener::~TSingleInstanceListener() {
    Stop();
}

bool TSingleInstanceListener::Start() {
    if (FThread)
        return true;
    const TSingleInstanceState& state = State();
    if (!state.Lock || !state.Lock->IsLocked() || state.Names.SocketName.isEmpty())
        return false;
    auto* thread = new QThread;
    auto* server = new TSingleInstanceServer;
    server->moveToThread(thread);
    connect(thread, &QThread::finished, server, &QObject::deleteLater);
    // Queued: the server emits on its own thread.
    connect(server, &TSingleInstanceServer::BringToFront, this, &TSingleInstanceListener::BringToFrontRequested);
    connect(server, &TSingleInstanceServer::HandOver, this, &TSingleInstanceListener::HandOverReceived);
    thread->start();
    bool listening = false;
    const QString socketName = state.Names.SocketName;
    QMetaObject::invokeMethod(
        server, [&] { listening = server->Listen(socketName); }, Qt::BlockingQueuedConnection);
    FThread = thread;
    FServer = server;
    if (!listening)
        Stop();
    return listening;
}

void TSingleInstanceListener::Stop() {
    if (!FThread)
        return;
    FThread->quit();
    FThread->wait();
    delete FThread;
    FThread = nullptr;
    FServer = nullptr;
}

#include "SingleInstance.moc"
