// BLCustomTrans.h: a customer's own replacements for the texts of one language library, read from
// "TRANSLATIONS_CUSTOM/<library name>.cut" in the program's folder. Each line gives a German source
// text, a TAB and the replacement; the string numbers are learnt later from the search list of the
// plug-in manager (SetAliasIndex). Owned by its TBLLPlugin; used under the translation lock.
#pragma once
#include <QString>

#include "util/_4all.h"

class TBLCustomTrans {
public:
    // Reads the list that belongs to the library LibraryFileName (program folder ProgramDir, whatever
    // the case of the folder and file names). No file: nothing happens. A list whose "#Version" line
    // differs from LibraryVersion is discarded as a whole; a list without one takes LibraryVersion.
    void LoadCustTransFile(const QString& ProgramDir, const QString& LibraryFileName, const QString& LibraryVersion);
    // Source has the string number Number; a later call for the same source wins.
    void SetAliasIndex(const QString& Source, int Number);
    // The replacement for string number Number ("<empty>" gives one blank); false without one.
    bool GetWideString(int Number, QString& Text) const;
    void CleanUp();

    int Count() const { return FCustTransList.Count(); }
    const QString& Version() const { return FVersion; }

private:
    TMapStrToStr FCustTransList;  // German source text -> replacement, sorted, case-sensitive
    TIntList FCustTransIndex;     // parallel to FCustTransList: the string number, -1 until known
    QString FVersion;
};
