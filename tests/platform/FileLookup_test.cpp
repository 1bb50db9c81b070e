/*
 * Checks FindPathIgnoringCase against a catalog of files whose names differ from the asked paths
 * in case, in slashes or not at all. Every asked path is joined to the catalog root. A row with an
 * empty Found expects no match. Otherwise the returned Path must equal the name as it is on disk,
 * and CaseDiffered must tell whether any part of it differed in case from what was asked.
 */
#include "platform/FileLookup.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

TEST(FileLookup, FindsEachComponentWithoutRegardToCaseWhenTheExactNameIsMissing) {
    TTempEnvironment env;
    const QString root = env.FilePath(QStringLiteral("catalog"));
    // Bilder holds three names that differ only in case, and cfg and Cfg hold the same file in two
    // cases, so the rows can check which candidate wins when several match.
    const QStringList files{"Version.txt",     "lib/Viewer.JAR",  "data/SUB/logo.PNG", "Bilder/Logo.png",
                           "Bilder/LOGO.PNG", "Bilder/logo.gif", "cfg/A.TXT",         "Cfg/a.txt",
                           u"Kataloge Ü/Übersicht.html"_qs};
    for (const QString& file : files)
        WriteBytes(root + QLatin1Char('/') + file, "x");
    struct Row {
        const char* Name;
        QString Asked;
        QString Found;  // empty: nothing matches
        bool CaseDiffered;
    };
    const Row rows[] = {
        {"exact name", "Version.txt", "Version.txt", false},
        {"exact name in a folder", "lib/Viewer.JAR", "lib/Viewer.JAR", false},
        {"file name differs", "version.TXT", "Version.txt", true},
        {"folder and file name differ", "LIB/viewer.jar", "lib/Viewer.JAR", true},
        {"several folders differ", "Data/sub/LOGO.png", "data/SUB/logo.PNG", true},
        {"non-ASCII letters differ", u"kataloge ü/ÜBERSICHT.html"_qs, u"Kataloge Ü/Übersicht.html"_qs, true},
        {"doubled and trailing slashes", "LIB//viewer.jar/", "lib/Viewer.JAR", true},
        {"missing file", "LIB/Missing.jar", "", false},
        {"missing folder", "nolib/Viewer.JAR", "", false},
        {"a file is no folder", "version.txt/x", "", false},
        // Two names differ only in case: the first in code-unit order, whatever the folder's order.
        {"ambiguous names", "Bilder/logo.Png", "Bilder/LOGO.PNG", true},
        {"ambiguous names, one exact", "Bilder/Logo.png", "Bilder/Logo.png", false},
        // An exact folder wins over one that differs in case, even when only the other holds the exact file.
        {"exact folder preferred", "cfg/a.txt", "cfg/A.TXT", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const Platform::TPathLookup found = Platform::FindPathIgnoringCase(root + QLatin1Char('/') + row.Asked);
        if (row.Found.isEmpty()) {
            // The path that was wrongly found is streamed into the failure message.
            EXPECT_FALSE(found) << found.Path.toStdString();
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(found.Path, root + QLatin1Char('/') + row.Found);
        EXPECT_EQ(found.CaseDiffered, row.CaseDiffered);
    }
    // A null path must find nothing.
    EXPECT_FALSE(Platform::FindPathIgnoringCase(QString()));
}

}  // namespace
