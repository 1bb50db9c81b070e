#include "platform/Acl.h"

#include "platform/PosixIo_p.h"

#include <acl/libacl.h>
#include <sys/acl.h>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform {
namespace {

// A descriptor of the file or folder itself, closed with the object.
class TOpenedEntry {
public:
    TOpenedEntry() = default;
    ~TOpenedEntry() {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TOpenedEntry(const TOpenedEntry&) = delete;
    TOpenedEntry& operator=(const TOpenedEntry&) = delete;

    // Opens Path as an O_PATH descriptor first, which never follows the last link and opens nothing
    // (no FIFO, no device driver is touched); only a regular file or folder is then opened for real,
    // through the descriptor, so it is the very entry that was checked.
    TResult Open(const QString& Path) {
        const int pathHandle = PosixIo::Open(PosixIo::Native(Path), O_PATH | O_NOFOLLOW, 0);
        if (pathHandle < 0)
            return TResult::FromErrno(errno, Path);
        struct stat info {};
        const int statResult = ::fstat(pathHandle, &info);
        const int statError = errno;
        TResult refused;
        if (statResult != 0)
            refused = TResult::FromErrno(statError, QStringLiteral("fstat ") + Path);
        else if (S_ISLNK(info.st_mode))
            refused = TResult::Failure(TStatus::stInvalid, Path + QStringLiteral(": a symbolic link, skipped"));
        else if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
            refused = TResult::Failure(TStatus::stInvalid, Path + QStringLiteral(": neither a regular file nor a folder, skipped"));
        else if (S_ISREG(info.st_mode) && info.st_nlink > 1)
            // Another name of the same file may lie outside the shared folder (a planted hard link).
            refused = TResult::Failure(TStatus::stInvalid,
                                       Path + QStringLiteral(": a file with %1 names, skipped").arg(info.st_nlink));
        if (!refused) {
            ::close(pathHandle);
            return refused;
        }
        const QByteArray viaDescriptor = "/proc/self/fd/" + QByteArray::number(pathHandle);
        FHandle = PosixIo::Open(viaDescriptor, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
        const int openError = errno;
        ::close(pathHandle);
        if (FHandle < 0)
            return TResult::FromErrno(openError, QStringLiteral("open ") + Path);
        FIsFolder = S_ISDIR(info.st_mode);
        FGroup = info.st_gid;
        return TResult::Ok();
    }

    int Handle() const { return FHandle; }
    bool IsFolder() const { return FIsFolder; }
    gid_t Group() const { return FGroup; }
    // The entry's path through its descriptor, for the calls that have no descriptor form.
    QByteArray ProcPath() const { return "/proc/self/fd/" + QByteArray::number(FHandle); }

private:
    int FHandle = -1;
    bool FIsFolder = false;
    gid_t FGroup = 0;
};

// Frees an ACL object with the scope.
class TAclGuard {
public:
    explicit TAclGuard(acl_t Acl) : FAcl(Acl) {}
    ~TAclGuard() {
        if (FAcl)
            acl_free(FAcl);
    }
    TAclGuard(const TAclGuard&) = delete;
    TAclGuard& operator=(const TAclGuard&) = delete;
    acl_t& Get() { return FAcl; }

private:
    acl_t FAcl = nullptr;
};

TResult LookUpGroup(const TAclTrustee& Trustee, gid_t& Gid) {
    if (Trustee.Others)
        return TResult::Ok();
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    const int error = getgrnam_r(Trustee.Group.toUtf8().constData(), &entry, buffer.data(), buffer.size(), &found);
    if (error != 0)
        return TResult::FromErrno(error, QStringLiteral("getgrnam ") + Trustee.Group);
    if (!found)
        return TResult::Failure(TStatus::stInvalid, QStringLiteral("no such group: ") + Trustee.Group);
    Gid = found->gr_gid;
    return TResult::Ok();
}

unsigned EntryRights(acl_entry_t Entry) {
    acl_permset_t permissions = nullptr;
    if (acl_get_permset(Entry, &permissions) != 0)
        return 0;
    unsigned rights = 0;
    if (acl_get_perm(permissions, ACL_READ) == 1)
        rights |= AclRead;
    if (acl_get_perm(permissions, ACL_WRITE) == 1)
        rights |= AclWrite;
    if (acl_get_perm(permissions, ACL_EXECUTE) == 1)
        rights |= AclExecute;
    return rights;
}

bool IsEntryFor(acl_entry_t Entry, const TAclTrustee& Trustee, gid_t Gid) {
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    if (acl_get_tag_type(Entry, &tag) != 0)
        return false;
    if (Trustee.Others)
        return tag == ACL_OTHER;
    if (tag != ACL_GROUP)
        return false;
    auto* qualifier = static_cast<gid_t*>(acl_get_qualifier(Entry));
    const bool same = qualifier && *qualifier == Gid;
    acl_free(qualifier);
    return same;
}

// Sets Trustee's entry in Acl (adding a named-group entry when there is none) and recomputes the mask.
bool SetEntry(acl_t& Acl, const TAclTrustee& Trustee, gid_t Gid, unsigned Rights) {
    acl_entry_t entry = nullptr;
    bool found = false;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(Acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        if (IsEntryFor(entry, Trustee, Gid)) {
            found = true;
            break;
        }
    }
    if (!found) {
        if (Trustee.Others)
            return false;  // every valid ACL has an "other" entry
        if (acl_create_entry(&Acl, &entry) != 0 || acl_set_tag_type(entry, ACL_GROUP) != 0 ||
            acl_set_qualifier(entry, &Gid) != 0)
            return false;
    }
    acl_permset_t permissions = nullptr;
    if (acl_get_permset(entry, &permissions) != 0 || acl_clear_perms(permissions) != 0)
        return false;
    if ((Rights & AclRead) && acl_add_perm(permissions, ACL_READ) != 0)
        return false;
    if ((Rights & AclWrite) && acl_add_perm(permissions, ACL_WRITE) != 0)
        return false;
    if ((Rights & AclExecute) && acl_add_perm(permissions, ACL_EXECUTE) != 0)
        return false;
    // A mask left as it was would silently limit the new entry (and a later chmod lowers it again).
    return acl_set_permset(entry, permissions) == 0 && acl_calc_mask(&Acl) == 0;
}

// Looks up the trustee's group, opens Path (a regular file or folder, never through a link) and
// reads its access ACL.
TResult OpenWithAcl(const QString& Path, const TAclTrustee& Trustee, gid_t& Gid, TOpenedEntry& Opened, TAclGuard& Acl) {
    if (TResult looked = LookUpGroup(Trustee, Gid); !looked)
        return looked;
    if (TResult result = Opened.Open(Path); !result)
        return result;
    Acl.Get() = acl_get_fd(Opened.Handle());
    if (!Acl.Get())
        return TResult::FromErrno(errno, QStringLiteral("acl_get_fd ") + Path);
    return TResult::Ok();
}

}  // namespace

TResult ReadAclRights(const QString& Path, const TAclTrustee& Trustee, TAclRights& Found) {
    Found = {};
    gid_t gid = 0;
    TOpenedEntry opened;
    TAclGuard acl(nullptr);
    if (TResult result = OpenWithAcl(Path, Trustee, gid, opened, acl); !result)
        return result;

    bool groupMatched = false;
    unsigned groupRights = 0;
    unsigned mask = AclRead | AclWrite | AclExecute;
    unsigned others = 0;
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl.Get(), which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        acl_get_tag_type(entry, &tag);
        if (tag == ACL_MASK)
            mask = EntryRights(entry);
        else if (tag == ACL_OTHER)
            others = EntryRights(entry);
        else if (!Trustee.Others && ((tag == ACL_GROUP_OBJ && opened.Group() == gid) || IsEntryFor(entry, Trustee, gid))) {
            groupMatched = true;
            groupRights |= EntryRights(entry);
        }
    }
    Found.IsFolder = opened.IsFolder();
    // The permission check of the kernel: group entries that apply win over "other", limited by the mask.
    Found.Rights = groupMatched ? (groupRights & mask) : others;
    return TResult::Ok();
}

TResult GrantAclRights(const QString& Path, const TAclTrustee& Trustee, unsigned Rights, bool Inherit) {
    gid_t gid = 0;
    TOpenedEntry opened;
    TAclGuard acl(nullptr);
    if (TResult result = OpenWithAcl(Path, Trustee, gid, opened, acl); !result)
        return result;
    if (!SetEntry(acl.Get(), Trustee, gid, opened.IsFolder() ? Rights : (Rights & ~AclExecute)))
        return TResult::FromErrno(errno, QStringLiteral("acl entry ") + Path);
    if (acl_set_fd(opened.Handle(), acl.Get()) != 0)
        return TResult::FromErrno(errno, QStringLiteral("acl_set_fd ") + Path);
    if (!Inherit || !opened.IsFolder())
        return TResult::Ok();

    // Default ACLs have no descriptor call; the descriptor's /proc path names the opened folder itself.
    const QByteArray procPath = opened.ProcPath();
    TAclGuard inherited(acl_get_file(procPath.constData(), ACL_TYPE_DEFAULT));
    if (!inherited.Get())
        return TResult::FromErrno(errno, QStringLiteral("acl_get_file default ") + Path);
    if (acl_entries(inherited.Get()) <= 0) {
        // No default ACL yet: new entries inherit what the folder itself now grants.
        acl_free(inherited.Get());
        inherited.Get() = acl_dup(acl.Get());
        if (!inherited.Get())
            return TResult::FromErrno(errno, QStringLiteral("acl_dup ") + Path);
    } else if (!SetEntry(inherited.Get(), Trustee, gid, Rights)) {
        return TResult::FromErrno(errno, QStringLiteral("acl entry default ") + Path);
    }
    if (acl_set_file(procPath.constData(), ACL_TYPE_DEFAULT, inherited.Get()) != 0)
        return TResult::FromErrno(errno, QStringLiteral("acl_set_file default ") + Path);

    // Read the mode after acl_set_fd: its group bits now are the new mask, and fchmod must keep them.
    struct stat info {};
    if (::fstat(opened.Handle(), &info) != 0)
        return TResult::FromErrno(errno, QStringLiteral("fstat ") + Path);
    if (!(info.st_mode & S_ISVTX) && ::fchmod(opened.Handle(), (info.st_mode & 07777) | S_ISVTX) != 0)
        return TResult::FromErrno(errno, QStringLiteral("fchmod ") + Path);
    return TResult::Ok();
}

TResult CreateNewSharedFile(const QString& FileName) {
    const int handle = PosixIo::Open(PosixIo::Native(FileName),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
    if (handle < 0)
        return TResult::FromErrno(errno, QStringLiteral("create ") + FileName);
    ::close(handle);
    return TResult::Ok();
}

}  // namespace Platform
