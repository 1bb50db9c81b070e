// Acl.h: POSIX access-control lists of the files and folders in a folder that many users write to
// (the machine-wide log folder), standing in for Windows DACLs. Every operation opens the path itself
// without following a symbolic link (O_NOFOLLOW, O_NONBLOCK so a planted FIFO cannot block), checks
// with fstat what it opened and reads or writes the ACL on that descriptor: an entry planted in place
// of a file (a link, a FIFO, a device, a hard link to another file) is refused, its target never
// touched. Any thread; nothing throws; the process umask is never changed.
#pragma once
#include <QString>

#include "platform/Result.h"

namespace Platform {

// Permission bits of one ACL entry, as getfacl shows them.
constexpr unsigned AclRead = 4;
constexpr unsigned AclWrite = 2;
constexpr unsigned AclExecute = 1;

// Whom an entry is for: a Unix group by name, or everybody the other entries do not name.
struct TAclTrustee {
    bool Others = false;
    QString Group;  // used when Others is false
};

// What ReadAclRights found.
struct TAclRights {
    bool IsFolder = false;
    unsigned Rights = 0;  // AclRead | AclWrite | AclExecute bits the trustee gets
};

// The rights a member of Trustee (who is not the owner) gets on Path: the owning-group and named-group
// entries for the group, limited by the mask; the "other" entry when none of them applies.
// stNotFound when nothing has that name; stInvalid when it is a link or neither a regular file nor a
// folder, or a regular file with more than one name; stInvalid for an unknown group.
TResult ReadAclRights(const QString& Path, const TAclTrustee& Trustee, TAclRights& Found);

// Sets Trustee's entry on Path to Rights and recomputes the mask, so no other entry loses rights. A
// regular file gets Rights without AclExecute: the files of shared folders are data, and Windows'
// "execute" right on them has no use here. With
// Inherit a folder also gets the entry in its default ACL (new files and folders inherit it) and the
// sticky bit: in a folder every member may write to, nobody may remove or rename another user's file,
// so nobody can swap someone else's log for a link. Same refusals as ReadAclRights.
TResult GrantAclRights(const QString& Path, const TAclTrustee& Trustee, unsigned Rights, bool Inherit);

// Creates FileName as a new empty file (0666 less the umask) without following a link; fails with
// ErrorCode EEXIST when anything already has that name, a dangling link included.
TResult CreateNewSharedFile(const QString& FileName);

}  // namespace Platform
