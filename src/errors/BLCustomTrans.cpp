/*
 * Reads a customer's replacement list into a map from source text to replacement, then lets string
 * numbers be attached to its entries and looked up by number. LoadCustTransFile fills
 * FCustTransList and gives FCustTransIndex one -1 per entry; SetAliasIndex writes a number at the
 * position of its source; GetWideString finds a number's position in the index and reads the
 * replacement at that same position. Loading must come first, since only it creates the index
 * entries.
 */
#include "errors/BLCustomTrans.h"

#include "platform/FileLookup.h"
#include "util/Exception.h"
#include "util/StringList.h"

void TBLCustomTrans::CleanUp() {
    FCustTransList.Clear();
    FCustTransIndex.Clear();
    FVersion.clear();
}

void TBLCustomTrans::LoadCustTransFile(const QString& ProgramDir, const QString& LibraryFileName,
                                       const QString& LibraryVersion) {
    CleanUp();
    // Drops the last extension, "lang.dll" giving "lang"; without a dot lastIndexOf gives -1 and
    // left(-1) keeps the whole name.
    const QString baseName = LibraryFileName.left(LibraryFileName.lastIndexOf(u'.'));
    const Platform::TPathLookup found = Platform::FindPathIgnoringCase(
        ProgramDir + QStringLiteral("/TRANSLATIONS_CUSTOM/") + baseName + QStringLiteral(".cut"));
    if (!found)
        return;
    TStringList lines;
    try {
        lines.LoadFromFile(found.Path);  // its byte-order mark decides the encoding
    } catch (const EStreamError&) {
        return;  // an unreadable list counts as none: translation never fails for a customer file
    }
    for (int i = 0; i < lines.Count(); ++i) {
        const QString& line = lines[i];
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'#')) {
            // "#Version " is nine characters, so "#Version 2.1" yields "2.1"; other "#" lines are
            // comments.
            if (line.mid(1).startsWith(QLatin1String("Version ")))
                FVersion = line.mid(9).trimmed();
            continue;
        }
        // Only the first TAB splits, so any further TABs stay in the replacement; lines without
        // one are skipped.
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 0)
            continue;
        FCustTransList.SetValue(line.left(tab), line.mid(tab + 1));
    }
    if (FVersion.isEmpty())
        FVersion = LibraryVersion;
    if (FVersion != LibraryVersion) {
        CleanUp();
        return;
    }
    // One -1 per map entry keeps positions in both lists matched.
    for (int i = 0; i < FCustTransList.Count(); ++i)
        FCustTransIndex.Add(-1);
}

void TBLCustomTrans::SetAliasIndex(const QString& Source, int Number) {
    const int index = FCustTransList.IndexOf(Source);
    if (index >= 0)
        FCustTransIndex.SetInts(index, Number);
}

bool TBLCustomTrans::GetWideString(int Number, QString& Text) const {
    // If two sources were given the same number, the first position holding it wins.
    const int index = FCustTransIndex.IndexOf(Number);
    if (index < 0)
        return false;
    QString source;
    FCustTransList.GetValueByIndex(index, source, Text);
    if (Text == QLatin1String("<empty>"))
        Text = QStringLiteral(" ");
    return true;
}
