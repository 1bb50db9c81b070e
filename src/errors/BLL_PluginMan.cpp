/*
 * Reads the program's language libraries as data files and answers translation lookups from them.
 * LoadPlugins scans the program folder, then its subfolder, and passes each matching file through
 * LoadPlugin. LoadPlugin reads it with TBLLPlugin::Load, loads its customer list and keeps it only
 * when its version equals the German library's. The number lookup builds its table lazily from the
 * German library's strings above FOffset. That build also gives every plugin's customer list the
 * alias index of each source text. Text lookups fall back to English when a language lacks a
 * string.
 */
#include "errors/BLL_PluginMan.h"

#include <QDir>
#include <QFileInfo>

#include "errors/_LanguageDLL.h"
#include "platform/FileLookup.h"
#include "platform/KnownFolders.h"
#include "platform/LanguageLibraryFile.h"
#include "util/Exception.h"
#include "util/Presenter.h"

namespace {

// A library's strings are read into a buffer of 1000 characters on Windows; texts keep that limit
// so a library shows the same on every platform.
constexpr int MaxStringLength = 999;

// The file version the library states in its data; empty when it cannot be read.
QString LanguageLibraryFileVersion(const QString& FileName) {
    Platform::TLanguageLibraryData data;
    return Platform::ReadLanguageLibrary(FileName, data) ? data.FileVersion : QString();
}

}  // namespace

bool IsMissingText(const QString& Text, const QString& Language) {
    if (!Text.startsWith(Language, Qt::CaseInsensitive))
        return false;
    const QStringView rest = QStringView(Text).mid(Language.size());
    return rest == u"?" || rest == u"??";
}

// ---- TBLLPlugin --------------------------------------------------------------------------------------

void TBLLPlugin::Load(const QString& FileName) {
    const QString quoted = u'"' + FileName + u'"';
    // Read as a data file: loading the library would run its constructors in every user's launcher.
    Platform::TLanguageLibraryData data;
    // A file with no language table gets its own shorter message; any other read fault carries the
    // reader's error text.
    if (const Platform::TLanguageLibraryRead read = Platform::ReadLanguageLibrary(FileName, data); !read) {
        if (read.Fault == Platform::TLanguageFileFault::lffNoData)
            throw Exception(QStringLiteral("Error loading Plug-in-Data ") + quoted);
        throw Exception(QStringLiteral("Error loading Plug-in ") + quoted + QStringLiteral(", ") + read.ErrorText);
    }
    FAuthor = data.Author;
    FDescription = data.Description;
    FSPK = data.SPK;
    FFullName = data.FullName;
    FSPKId = data.SpkId;
    FMaxEntry = data.MaxEntry;
    FFileVersion = data.FileVersion;
    // The read data is local, so its table is moved rather than copied.
    FStrings = std::move(data.Strings);
    FLongFileName = FileName;
    FShortFileName = QFileInfo(FileName).fileName();
}

// The customer list is asked first, so its replacement wins even where the library has its own
// text.
QString TBLLPlugin::GetWideString(int Number) const {
    QString text;
    if (FCustTransList.GetWideString(Number, text))
        return text;
    text = ResourceString(Number);
    return text.isEmpty() ? FSPK + u'?' : text;
}

QString TBLLPlugin::ResourceString(int Number) const {
    // value() gives an empty string for a number the table lacks; left() cuts longer texts to 999
    // characters.
    return FStrings.value(Number).left(MaxStringLength);
}

// ---- TBLLPluginManager -------------------------------------------------------------------------------

TBLLPluginManager::TBLLPluginManager(QObject* AOwner) : QObject(AOwner), FProgramDir(Platform::ExecutableFolder()) {}

// Clearing the installed pointer only when it is this object leaves another installed manager
// untouched.
TBLLPluginManager::~TBLLPluginManager() {
    if (GetPluginManager() == this)
        SetPluginManager(nullptr);
}

// The program folder is scanned before the subfolder. Its libraries therefore come first in load
// order, and GetPluginBySPK returns the first match.
void TBLLPluginManager::LoadPlugins() {
    if (FOnBeforeLoading)
        FOnBeforeLoading(this);
    ScanFolder(FProgramDir);
    const QString subDir = FProgramDir + u'/' + FSubDir;
    if (!FSubDir.isEmpty() && QFileInfo(subDir).isDir())
        ScanFolder(subDir);
    if (FOnAfterLoading)
        FOnAfterLoading(this);
}

void TBLLPluginManager::ScanFolder(const QString& Folder) {
    // The German library's version is read before anything loads, so it sets the version the
    // others must match. If that file is missing or unreadable, FDLLVersion keeps its earlier
    // value.
    const QString german = FFileName + QStringLiteral("lang_de.") + FExtension;
    if (const Platform::TPathLookup found = Platform::FindPathIgnoringCase(Folder + u'/' + german))
        FDLLVersion = LanguageLibraryFileVersion(found.Path);

    // Name filters match without regard to case, as Windows finds "RQCATALOG_LANG_EN.DLL".
    const QStringList names = QDir(Folder).entryList({FFileName + QStringLiteral("lang_*.") + FExtension},
                                                     QDir::Files | QDir::Readable, QDir::Name);
    // Files come sorted by name. An OnBeforeLoad handler can skip one by setting load to false.
    for (const QString& name : names) {
        const QString fileName = Folder + u'/' + name;
        bool load = true;
        if (FOnBeforeLoad)
            FOnBeforeLoad(this, fileName, load);
        if (!load)
            continue;
        TBLLPlugin* plugin = nullptr;
        try {
            // Only Exception is caught here: its message is shown and the scan goes on with the
            // next file. A nullptr from a version mismatch skips OnAfterLoad.
            plugin = LoadPlugin(fileName);
        } catch (const Exception& error) {
            PresentMessage(TPresenterKind::pkError, error.Message());
            continue;
        }
        if (plugin && FOnAfterLoad)
            FOnAfterLoad(this, plugin);
    }
}

TBLLPlugin* TBLLPluginManager::LoadPlugin(const QString& FileName) {
    auto plugin = std::make_unique<TBLLPlugin>();
    plugin->Load(FileName);
    // The customer list is loaded before the version check, so a dropped plugin's list is
    // discarded along with it.
    plugin->CustTransList().LoadCustTransFile(FProgramDir, plugin->ShortFileName(), plugin->FileVersion());
    // Without a German version, the first library loaded fixes it. For example, if it states
    // "2.1", later libraries stating "2.0" are dropped.
    if (FDLLVersion.isEmpty())
        FDLLVersion = plugin->FileVersion();
    if (plugin->FileVersion() != FDLLVersion)
        return nullptr;
    FPlugins.push_back(std::move(plugin));
    // Reset so that the next number lookup rebuilds the table and also sets alias indexes in this
    // plugin's customer list.
    FSearchlistBuilt = false;
    return FPlugins.back().get();
}

QStringList TBLLPluginManager::GetAvailPluginsInfo() const {
    QStringList lines;
    for (const auto& plugin : FPlugins)
        lines << plugin->SPK() + u'|' + plugin->FullName() + u'|' + QString::number(plugin->SPKId()) + u'|' +
                     plugin->ShortFileName().toLower();
    return lines;
}

TBLLPlugin* TBLLPluginManager::GetPluginBySPK(const QString& SPK) const {
    for (const auto& plugin : FPlugins)
        if (plugin->SPK().compare(SPK, Qt::CaseInsensitive) == 0)
            return plugin.get();
    return nullptr;
}

int TBLLPluginManager::GetMaxEntrys() const {
    const TBLLPlugin* german = GetPluginBySPK(QStringLiteral("DE"));
    return german ? german->MaxEntry() : 0;
}

// Marked built before the German check, so without a German library the table stays empty and
// every lookup answers -1 until a new plugin resets the flag.
void TBLLPluginManager::BuildSearchlist() {
    FSearchlistBuilt = true;
    Searchlist.clear();
    const TBLLPlugin* german = GetPluginBySPK(QStringLiteral("DE"));
    if (!german)
        return;
    const int count = german->MaxEntry();
    // Source strings sit at FOffset + i. With MaxEntry 5000 and FOffset 4000, FOffset becomes 8000
    // and numbers 8001 to 13000 are read. With MaxEntry 3000, numbers 4001 to 7000 are read.
    if (count >= FOffset)
        FOffset *= 2;
    Searchlist.reserve(count);
    for (int i = 1; i <= count; ++i) {
        const QString source = german->ResourceString(FOffset + i);
        if (source.isEmpty())
            continue;
        // Later numbers overwrite earlier ones: for a source text given twice the highest wins.
        Searchlist.insert(source, i);
        // Every loaded plugin's customer list learns the number of each source text.
        for (const auto& plugin : FPlugins)
            plugin->CustTransList().SetAliasIndex(source, i);
    }
}

// Only the German library holds source texts, so the language asked for does not matter.
int TBLLPluginManager::GetStrIdByString(const QString& /*Language*/, const QString& Text) {
    if (!FSearchlistBuilt)
        BuildSearchlist();
    return Searchlist.value(Text, -1);
}

QString TBLLPluginManager::GetString(const QString& Language, int Number) const {
    const TBLLPlugin* plugin = GetPluginBySPK(Language);
    QString text = plugin ? plugin->GetWideString(Number) : Language + QStringLiteral("??");
    // If the French library lacks a string, "FR?" is replaced by the English text, unless that is
    // "EN?" too. Without an English library the missing marker stays.
    if (IsMissingText(text, Language)) {
        if (const TBLLPlugin* english = GetPluginBySPK(QStringLiteral("EN"))) {
            const QString englishText = english->GetWideString(Number);
            if (!englishText.startsWith(QLatin1String("EN?")))
                text = englishText;
        }
    }
    return text;
}
