/*
 * Answers questions about the process, its user and the machine from system calls, /proc and the
 * environment; the functions share no state. User and host names come from the passwd database and
 * gethostname, with environment variables as fallbacks. The version numbers are the BL_VERSION
 * macros the build defines.
 */
#include "platform/ProcessInfo.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <cerrno>
#include <fcntl.h>
#include <langinfo.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/PosixIo_p.h"

namespace Platform {

namespace {

QString EnvironmentText(const char* Name) {
    return QString::fromLocal8Bit(qgetenv(Name));
}

}  // namespace

quint32 CurrentThreadId() {
    return static_cast<quint32>(::gettid());
}

quint32 CurrentProcessId() {
    return static_cast<quint32>(::getpid());
}

QString LoginUserName() {
    // getpwuid_r with a buffer of our own: getpwuid's static buffer is not thread-safe.
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may report no limit (-1); 16384 bytes is used then.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with found left null when the user has no entry, so found is checked as
    // well as the return code. The real user id is used, not the effective one.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    QString name = EnvironmentText("USER");
    if (name.isEmpty())
        name = EnvironmentText("LOGNAME");
    return name;
}

QString ComputerName() {
    char host[HOST_NAME_MAX + 1] = {};
    // One byte less than the zeroed buffer is passed, so the name stays NUL-terminated even when
    // gethostname truncates it.
    if (::gethostname(host, sizeof host - 1) != 0)
        return QString();
    QString name = QString::fromLocal8Bit(host);
    // Windows computer names carry no DNS domain.
    const qsizetype dot = name.indexOf(u'.');
    // "host.lan" gives "host"; a name without a dot is returned whole.
    return dot >= 0 ? name.left(dot) : name;
}

QString LogonDomain() {
    const QString domain = EnvironmentText("USERDOMAIN");
    return domain.isEmpty() ? ComputerName() : domain;
}

QString FileVersionText() {
    return QStringLiteral(BL_VERSION);
}

int FileVersionMajor() {
    return BL_VERSION_MAJOR;
}

int FileVersionMinor() {
    return BL_VERSION_MINOR;
}

int FileVersionPatch() {
    return BL_VERSION_PATCH;
}

bool LocaleIsUtf8() {
    const char* codeset = ::nl_langinfo(CODESET);
    // The comparison ignores case, so "utf-8" also counts; a spelling such as "UTF8" does not
    // match.
    return codeset && QByteArray(codeset).compare("UTF-8", Qt::CaseInsensitive) == 0;
}

void SetEnvironmentPath(const char* Name, const QString& Path) {
    ::setenv(Name, QFile::encodeName(Path).constData(), 1);
}

bool IsElevated() {
    return ::geteuid() == 0;
}

TResult ProcessEffectiveUserId(qint64 Pid, uint& Uid) {
    const QString name = QStringLiteral("/proc/%1/status").arg(Pid);
    if (Pid <= 0)
        return TResult::Failure(TStatus::stInvalid, name);
    const int handle = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return TResult::FromErrno(errno, name);
    char buffer[8192];
    const ssize_t size = ::read(handle, buffer, sizeof buffer);
    // errno is saved before close, which may change it.
    const int readError = errno;
    ::close(handle);
    if (size < 0)
        return TResult::FromErrno(readError, name);
    // "Uid:\t<real>\t<effective>\t<saved>\t<file system>"
    for (const QByteArray& line : QByteArray(buffer, size).split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        // A line "Uid: 1000 0 0 0" splits into four ids, and the second (0 here) is the effective
        // one. A line with fewer than two ids, or one that is not a number, ends the search as a
        // failure.
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        bool ok = false;
        const uint effective = ids.size() >= 2 ? ids.at(1).toUInt(&ok) : 0;
        if (!ok)
            break;
        Uid = effective;
        return TResult::Ok();
    }
    return TResult::Failure(TStatus::stFailed, name + QStringLiteral(": no Uid line"));
}

bool SystemSupportsProcessHandles() {
    const int handle = PosixIo::PidFdOpen(::getpid());
    if (handle < 0)
        return errno != ENOSYS;
    ::close(handle);
    return true;
}

quint64 PhysicalMemorySize() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return 0;
    // totalram counts units of mem_unit bytes; widening to 64 bits first keeps the product from
    // overflowing.
    return static_cast<quint64>(info.totalram) * info.mem_unit;
}

}  // namespace Platform
