/*
 * Resolves a path whose components may differ from the disk's names only in case.
 * FindPathIgnoringCase tries the exact path first, then rebuilds it one component at a time,
 * keeping components that exist as written and asking EntryIgnoringCase to scan the folder built
 * so far for a case-insensitive match.
 */
#include "platform/FileLookup.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <optional>

namespace Platform {
namespace {

// lstat does not follow a link, so a dangling link still counts as present under its name.
bool Exists(const QByteArray& Path) {
    struct stat info {};
    return lstat(Path.constData(), &info) == 0;
}

// The entry of Folder equal to Name without regard to case, first in code-unit order.
std::optional<QByteArray> EntryIgnoringCase(const QByteArray& Folder, const QString& Name) {
    DIR* dir = opendir(Folder.isEmpty() ? "." : Folder.constData());
    if (!dir)
        return std::nullopt;
    std::optional<QString> best;
    while (const dirent* entry = readdir(dir)) {
        const QString candidate = QFile::decodeName(entry->d_name);
        // Ties go to the smallest in code-unit order: "LOGO.PNG" beats "Logo.png" because 'O'
        // (0x4F) sorts before 'o' (0x6F).
        if (candidate.compare(Name, Qt::CaseInsensitive) == 0 && (!best || candidate < *best))
            best = candidate;
    }
    closedir(dir);
    if (!best)
        return std::nullopt;
    return QFile::encodeName(*best);
}

}  // namespace

TPathLookup FindPathIgnoringCase(const QString& Path) {
    if (Path.isEmpty())
        return {};
    const QByteArray exact = QFile::encodeName(Path);
    if (Exists(exact))
        return {Path, false};

    // Empty pieces come from "/" at the start and from "//"; "." and ".." are no names to match.
    QByteArray found = Path.startsWith(u'/') ? QByteArray("/") : QByteArray();
    bool differed = false;
    for (const QString& component : Path.split(u'/', Qt::SkipEmptyParts)) {
        const QByteArray name = QFile::encodeName(component);
        // Taken before the separator is added, so the first folder of a relative path is "" (the
        // current folder) and of an absolute one "/".
        const QByteArray folder = found;
        if (!found.isEmpty() && !found.endsWith('/'))
            found += '/';
        if (component == u"." || component == u".." || Exists(found + name)) {
            found += name;
            continue;
        }
        const std::optional<QByteArray> match = EntryIgnoringCase(folder, component);
        // A single component with no match at all fails the whole lookup with an empty result.
        if (!match)
            return {};
        found += *match;
        differed = true;
    }
    return {QFile::decodeName(found), differed};
}

}  // namespace Platform
