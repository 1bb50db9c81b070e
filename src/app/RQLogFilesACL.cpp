/*
 * Checks and repairs the access rights of the launcher's log folder and log files so that the
 * group "users" can read and write them, reporting failed repairs through the warning callback.
 * CheckAndSetRQLogFilesACL repairs the folder first, creates the startup log if nothing has that
 * name, and repairs that log. It then walks the matching log files and grants rights where they
 * are missing. Trustee names and SIDs are mapped to Unix ACL entries by TrusteeToSid and
 * AclTrusteeOf. Only the startup log's outcome becomes the result; every other failure just warns.
 */
#include "app/RQLogFilesACL.h"

#include "logging/BLLogging.h"
#include "platform/Acl.h"
#include "platform/KnownFolders.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

// Folders also need execute so that their entries can be reached; files need only read and write.
constexpr unsigned FolderNeed = Platform::AclRead | Platform::AclWrite | Platform::AclExecute;
constexpr unsigned FileNeed = Platform::AclRead | Platform::AclWrite;
// Used for files and folders alike, so a repaired file also receives execute.
constexpr unsigned UsersGrant = Platform::AclRead | Platform::AclWrite | Platform::AclExecute;

struct TTrusteeSid {
    const char* Name;
    const char* Sid;
};
// The names TrusteeToSid accepts; any other name that does not start with "S-" gets no SID and is
// treated as a group name.
constexpr TTrusteeSid TrusteeSids[] = {
    {"Everyone", "S-1-1-0"},      {"Local", "S-1-2-0"},        {"LocalUsers", "S-1-5-113"},
    {"AuthUsers", "S-1-5-11"},    {"Users", "S-1-5-32-545"},   {"MainUsers", "S-1-5-32-547"},
};
constexpr const char* UsersSid = "S-1-5-32-545";

// The Unix counterpart of a trustee. The built-in Users group is the group "users"; Everyone, Local,
// LocalUsers and AuthUsers are everybody who can log in, the ACL's "other" entry; the power users
// (MainUsers) and other SIDs have none. A name without a SID is a Unix group name, as Windows takes an
// account name.
bool AclTrusteeOf(const QString& Trustee, Platform::TAclTrustee& Result, QString& Msg) {
    // For example, "Users" gives the group "users", "Everyone" gives the "other" entry, and
    // "MainUsers" has a SID but no counterpart, so the call fails with a message.
    const QString sid = TRQLogFilesACL::TrusteeToSid(Trustee);
    if (sid.isEmpty()) {
        Result = {false, Trustee};
    } else if (sid == QLatin1String(UsersSid)) {
        Result = {false, QStringLiteral("users")};
    } else if (sid == u"S-1-1-0" || sid == u"S-1-2-0" || sid == u"S-1-5-113" || sid == u"S-1-5-11") {
        Result = {true, QString()};
    } else {
        Msg = QStringLiteral("No Unix group stands for the SID ") + sid;
        return false;
    }
    return true;
}

// What a support engineer needs of a failed platform call: what was not found, what was skipped,
// or which call failed with which system text.
QString FailureText(const QString& Path, const Platform::TResult& Result) {
    switch (Result.Status) {
    case Platform::TStatus::stNotFound:
        return QStringLiteral("File or Directory not found: ") + Path;
    case Platform::TStatus::stInvalid:
        return Result.ErrorText;
    default:
        return QStringLiteral("Error calling ") + Result.ErrorText;
    }
}

}  // namespace

TRQLogFilesACL::TRQLogFilesACL(const QString& LogFolder, TWarningEvent OnWarning)
    : FLogFolder(LogFolder), FOnWarning(std::move(OnWarning)) {}

QString TRQLogFilesACL::StartupLogFile() const { return FLogFolder + QStringLiteral("/RQCore-Startup.log"); }

bool TRQLogFilesACL::CheckAndSetRQLogFilesACL() {
    // The result is not used; a folder that cannot be repaired only produces a warning.
    CheckLogFolder();
    const QString startupLog = StartupLogFile();
    // Created only when nothing has the name: a link planted there is left alone (O_EXCL|O_NOFOLLOW),
    // never written through. A failure shows as "not found" in the repair below.
    QDir().mkpath(FLogFolder);
    (void)Platform::CreateNewSharedFile(startupLog);
    // Only this outcome is returned.
    const bool result = Repair(startupLog);

    const QDir folder(FLogFolder);
    const QDir::Filters entries = QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
    // "RQCore*.log" also matches the startup log, which is skipped below because it was already
    // repaired.
    for (const char* pattern : {"launcher-error*.log", "launcher-output*.log", "RQCore*.log"}) {
        for (const QString& name : folder.entryList({QString::fromLatin1(pattern)}, entries, QDir::Name)) {
            const QString path = folder.filePath(name);
            QString msg;
            // A failed read also returns false here, which leads to a grant attempt.
            if (path == startupLog || HasUserRights(path, msg))
                continue;
            // Failures here only warn and do not change the result.
            if (!GrantUsersRights(path, msg))
                FOnWarning(msg);
        }
    }
    return result;
}

bool TRQLogFilesACL::CheckLogFolder() {
    // mkdir creates only the last level; a missing parent then shows up as "not found" in Repair.
    if (!QFileInfo::exists(FLogFolder))
        QDir().mkdir(FLogFolder);
    return Repair(FLogFolder);
}

bool TRQLogFilesACL::Repair(const QString& Path) {
    QString msg;
    if (HasUserRights(Path, msg))
        return true;
    // GrantRights clears the message first, so only the grant's failure text is reported and the
    // check's message is dropped.
    if (GrantUsersRights(Path, msg))
        return true;
    if (!msg.isEmpty())
        FOnWarning(msg);
    return false;
}

bool TRQLogFilesACL::HasUserRights(const QString& Path, QString& Msg) {
    Msg.clear();
    Platform::TAclRights found;
    if (const Platform::TResult read = Platform::ReadAclRights(Path, {false, QStringLiteral("users")}, found); !read) {
        Msg = FailureText(Path, read);
        return false;
    }
    // HasRights reads the ACL a second time; the first read only decides between the folder and
    // file needs.
    return HasRights(Path, found.IsFolder ? FolderNeed : FileNeed, Msg);
}

bool TRQLogFilesACL::HasRights(const QString& Path, unsigned Need, QString& Msg) {
    Msg.clear();
    Platform::TAclRights found;
    if (const Platform::TResult read = Platform::ReadAclRights(Path, {false, QStringLiteral("users")}, found); !read) {
        Msg = FailureText(Path, read);
        return false;
    }
    const auto hex = [](unsigned Value) { return QString::number(Value, 16).toUpper().rightJustified(8, u'0'); };
    // The message is set even on success; callers that go on after a success ignore it.
    Msg = QStringLiteral("Need vs Get: %1 <-> %2").arg(hex(Need), hex(found.Rights));
    // Every bit of Need must be present; extra rights do not matter.
    return (found.Rights & Need) == Need;
}

bool TRQLogFilesACL::GrantUsersRights(const QString& Path, QString& Msg) {
    return GrantRights(Path, QStringLiteral("Users"), UsersGrant, true, Msg);
}

bool TRQLogFilesACL::GrantRights(const QString& Path, const QString& Trustee, unsigned Permissions, bool Inherit,
                                 QString& Msg) {
    Msg.clear();
    Platform::TAclTrustee trustee;
    if (!AclTrusteeOf(Trustee, trustee, Msg))
        return false;
    if (const Platform::TResult granted = Platform::GrantAclRights(Path, trustee, Permissions, Inherit); !granted) {
        Msg = FailureText(Path, granted);
        return false;
    }
    return true;
}

QString TRQLogFilesACL::TrusteeToSid(const QString& Name) {
    // Any name starting with "S-" is passed through unchecked, e.g. "S-1-5-32-545" later maps to
    // the group "users".
    if (Name.startsWith(QLatin1String("S-")))
        return Name;
    for (const TTrusteeSid& entry : TrusteeSids) {
        if (Name == QLatin1String(entry.Name))
            return QString::fromLatin1(entry.Sid);
    }
    return {};
}

QString RQLogFolder() { return Platform::ProgramDataFolder() + QStringLiteral("/Orvanta"); }

bool CheckAndSetRQLogFilesACL() {
    // Each warning goes to the application channel of the process log.
    TRQLogFilesACL repair(RQLogFolder(), [](const QString& Text) {
        AddToLog(TMessageLogType::tmlWarning, TLogChannel::lcApplication, QString(), false, Text);
    });
    return repair.CheckAndSetRQLogFilesACL();
}
