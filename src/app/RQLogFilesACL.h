// RQLogFilesACL.h: the repair of the rights on the machine-wide log folder that the launcher and the
// catalogue's Java server write to: every member of the group "users" (the Windows "Users" group) may
// read and write the folder, the start-up log and the known log files. The folder is often created by
// one user or by root and would otherwise stay closed to the others.
// Runs once per start on a thread-pool thread beside the GUI; raises nothing. Only failed grants are
// logged, as warnings. It may run as root in a folder every member of "users" writes to, so it never
// follows a link and changes only the regular files and folders it opened itself.
#pragma once
#include <QString>
#include <functional>

class TRQLogFilesACL {
public:
    using TWarningEvent = std::function<void(const QString& Text)>;

    // LogFolder: the folder to repair; OnWarning receives every warning text.
    TRQLogFilesACL(const QString& LogFolder, TWarningEvent OnWarning);

    // The task body: the folder, the start-up log file (created when nothing has its name), then every
    // log file matching the patterns. The result is the start-up log file's repair.
    bool CheckAndSetRQLogFilesACL();
    // Creates the folder (one level) when missing and repairs it.
    bool CheckLogFolder();
    QString StartupLogFile() const;

    // Whether "users" has what a folder (rwx) or a file (rw) needs. Msg says why not, or
    // "Need vs Get: <need> <-> <got>" in 8 hexadecimal digits of the ACL permission bits.
    static bool HasUserRights(const QString& Path, QString& Msg);
    static bool HasRights(const QString& Path, unsigned Need, QString& Msg);
    // Grants "users" rwx on a folder (inherited by new entries, sticky bit set) or rw on a file.
    static bool GrantUsersRights(const QString& Path, QString& Msg);
    // Trustee: a name of TrusteeToSid's table, a SID, or a Unix group name.
    static bool GrantRights(const QString& Path, const QString& Trustee, unsigned Permissions, bool Inherit,
                            QString& Msg);
    // The Windows SID of a trustee name ("Users" -> "S-1-5-32-545"); a name beginning with "S-" as it
    // stands; "" for any other name.
    static QString TrusteeToSid(const QString& Name);

private:
    // Grants what is missing; a failed grant with a message is a warning.
    bool Repair(const QString& Path);

    QString FLogFolder;
    TWarningEvent FOnWarning;
};

// The machine-wide log folder: ProgramData + "/Orvanta".
QString RQLogFolder();
// The start task: repairs RQLogFolder(), warnings to the log.
bool CheckAndSetRQLogFilesACL();
