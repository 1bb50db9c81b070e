// ProcessInfo.h: facts about the running process and its user: ids, user and computer names, the
// compiled-in file version, whether it runs elevated. Any thread; nothing throws.
#pragma once
#include <QString>
#include <QtGlobal>

#include "platform/Result.h"

namespace Platform {

quint32 CurrentThreadId();   // the kernel's thread id (gettid)
quint32 CurrentProcessId();  // getpid

// The user the process runs for: the account name of the real user id (getpwuid), else $USER,
// else $LOGNAME; empty when none is known.
QString LoginUserName();
// USERDOMAIN when set and not empty, else the short host name (up to the first dot).
QString LogonDomain();
// The short host name (up to the first dot); empty when it cannot be read.
QString ComputerName();

// The file version of our own executables, compiled in from the project version ("1.0.0").
QString FileVersionText();
int FileVersionMajor();
int FileVersionMinor();
int FileVersionPatch();

// Whether the locale of this process (as set from the environment) encodes text as UTF-8.
bool LocaleIsUtf8();
// Sets the environment variable Name of this process to the path Path, in the file-name encoding.
// The environment is process-wide: call it only while no other thread reads it (at start).
void SetEnvironmentPath(const char* Name, const QString& Path);
// "Elevated" on Linux means effective user id 0.
bool IsElevated();
// The effective user id of another process (/proc/<pid>/status): stNotFound when it does not
// exist, stAccessDenied when its entry is hidden from us.
TResult ProcessEffectiveUserId(qint64 Pid, uint& Uid);

// Whether the kernel offers process file descriptors (Linux 5.3 and later), without which a child
// process cannot be held safely; the least system the launcher runs on.
bool SystemSupportsProcessHandles();

// The machine's total physical memory in bytes (sysinfo); 0 when unknown.
quint64 PhysicalMemorySize();

}  // namespace Platform
