// BLL_PluginMan.h: the language libraries. TBLLPluginManager finds the libraries of the program
// ("<prefix>lang_<code>.so" in the program's folder and its subfolder "lang"), reads them as data
// files into TBLLPlugin objects (never as code: a library planted beside the program runs nothing)
// and answers the two lookups translation needs: German source text -> string number (through the
// German library's source range), and number -> text in a language, falling back to English. Load
// failures are shown through the presenter and skipped; no lookup raises. The manager lives on the
// GUI thread; once installed (SetPluginManager) its lookups run under the translation lock of
// _LanguageDLL.
#pragma once
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "errors/BLCustomTrans.h"

class TBLLPluginManager;

// True when Text is what a lookup answers for a string Language has not got: the code followed by
// "?" (the library lacks it) or "??" (no library for the language); the code in any case.
bool IsMissingText(const QString& Text, const QString& Language);

// One loaded language library with its facts and its customer list.
class TBLLPlugin {
public:
    TBLLPlugin() = default;
    TBLLPlugin(const TBLLPlugin&) = delete;
    TBLLPlugin& operator=(const TBLLPlugin&) = delete;

    // Reads FileName's facts and strings as data; raises Exception with "Error loading Plug-in ..."
    // when the file is no readable library, "Error loading Plug-in-Data ..." when it holds no
    // usable language table.
    void Load(const QString& FileName);
    // The string with this number: the customer's replacement, else the library's (at most 999
    // characters), else the library's code followed by "?".
    QString GetWideString(int Number) const;
    // The library's own string with this number; "" when it has none.
    QString ResourceString(int Number) const;

    const QString& Author() const { return FAuthor; }
    const QString& ShortFileName() const { return FShortFileName; }
    const QString& LongFileName() const { return FLongFileName; }
    const QString& Description() const { return FDescription; }
    const QString& SPK() const { return FSPK; }
    const QString& FullName() const { return FFullName; }
    int SPKId() const { return FSPKId; }
    int MaxEntry() const { return FMaxEntry; }
    const QString& FileVersion() const { return FFileVersion; }
    TBLCustomTrans& CustTransList() { return FCustTransList; }

private:
    QHash<int, QString> FStrings;  // the library's string table, read from the file
    QString FAuthor;
    QString FShortFileName;
    QString FLongFileName;
    QString FDescription;
    QString FSPK;
    QString FFullName;
    int FSPKId = 0;
    int FMaxEntry = 0;
    QString FFileVersion;
    TBLCustomTrans FCustTransList;
};

using TBLLManagerEvent = std::function<void(TBLLPluginManager* Sender)>;
using TBLLBeforeLoadEvent = std::function<void(TBLLPluginManager* Sender, const QString& FileName, bool& Load)>;
using TBLLAfterLoadEvent = std::function<void(TBLLPluginManager* Sender, TBLLPlugin* Plugin)>;

class TBLLPluginManager : public QObject {
    Q_OBJECT
public:
    explicit TBLLPluginManager(QObject* AOwner = nullptr);
    ~TBLLPluginManager() override;  // uninstalls itself when it is the installed manager

    // Scans the program's folder, then its subfolder SubDir, and loads every matching library.
    void LoadPlugins();
    // Loads one library and its customer list; a library of another version than the German one is
    // dropped silently (nullptr). Raises Exception when the file cannot be used.
    TBLLPlugin* LoadPlugin(const QString& FileName);
    // One line per library: code, "|", display name, "|", language id, "|", file name in lower case.
    QStringList GetAvailPluginsInfo() const;
    // The first library in load order whose code is SPK (any case), or nullptr.
    TBLLPlugin* GetPluginBySPK(const QString& SPK) const;
    int GetMaxEntrys() const;
    // The number of the German source Text ("DE" is the only language with sources), or -1.
    int GetStrIdByString(const QString& Language, const QString& Text);
    // The text with Number in Language; Language + "??" without such a library, with English in
    // place of a text the library lacks.
    QString GetString(const QString& Language, int Number) const;

    const QString& Extension() const { return FExtension; }
    void SetExtension(const QString& Value) { FExtension = Value; }
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }
    const QString& SubDir() const { return FSubDir; }
    void SetSubDir(const QString& Value) { FSubDir = Value; }
    // Where the libraries and TRANSLATIONS_CUSTOM are looked for: the executable's folder by default.
    const QString& ProgramDir() const { return FProgramDir; }
    void SetProgramDir(const QString& Value) { FProgramDir = Value; }
    int Offset() const { return FOffset; }
    void SetOffset(int Value) { FOffset = Value; }
    const QString& DLLVersion() const { return FDLLVersion; }
    int Count() const { return static_cast<int>(FPlugins.size()); }
    TBLLPlugin* Plugins(int Index) const { return FPlugins.at(static_cast<size_t>(Index)).get(); }

    void SetOnBeforeLoading(TBLLManagerEvent Value) { FOnBeforeLoading = std::move(Value); }
    void SetOnAfterLoading(TBLLManagerEvent Value) { FOnAfterLoading = std::move(Value); }
    void SetOnBeforeLoad(TBLLBeforeLoadEvent Value) { FOnBeforeLoad = std::move(Value); }
    void SetOnAfterLoad(TBLLAfterLoadEvent Value) { FOnAfterLoad = std::move(Value); }

private:
    void ScanFolder(const QString& Folder);
    void BuildSearchlist();

    QString FExtension = QStringLiteral("so");
    QString FFileName;
    std::vector<std::unique_ptr<TBLLPlugin>> FPlugins;
    int FOffset = 4000;
    TBLLManagerEvent FOnBeforeLoading;
    TBLLManagerEvent FOnAfterLoading;
    TBLLBeforeLoadEvent FOnBeforeLoad;
    TBLLAfterLoadEvent FOnAfterLoad;
    QString FDLLVersion;
    QHash<QString, int> Searchlist;  // German source text -> string number; built on first lookup
    bool FSearchlistBuilt = false;
    QString FSubDir = QStringLiteral("lang");
    QString FProgramDir;
};
