// FileLookup.h: finds a file or folder whose name differs from the one asked for only in case, as
// Windows finds "Version.txt", "LIB/Viewer.JAR" or a configured "Logo.PNG" whatever their case.
// The exact name is tried first; callers log when the case differed. Any thread; nothing throws;
// nothing is created or changed on disk.
#pragma once
#include <QString>

namespace Platform {

struct TPathLookup {
    QString Path;               // the name as it is on disk; empty when nothing matches
    bool CaseDiffered = false;  // a component matched only without regard to case

    explicit operator bool() const { return !Path.isEmpty(); }
};

// Looks Path up exactly; when that fails, walks it component by component and takes, for each one
// that is missing, a name in its folder that equals it without regard to case. When several do
// ("Logo.png" and "LOGO.PNG" for "logo.Png"), the first in code-unit order wins, so the answer never
// depends on the order the folder lists its entries in. A relative Path stays relative.
TPathLookup FindPathIgnoringCase(const QString& Path);

}  // namespace Platform
