#include "app/KVT.Viewer.Helper.h"

#include "logging/BLLogging.h"
#include "platform/FileLookup.h"
#include "platform/FilePaths.h"
#include "platform/PrivateTemp.h"
#include "platform/UnZip.h"
#include "util/Exception.h"
#include "util/StringList.h"
#include "util/_4all.h"

#include <QDir>
#include <QFileInfo>

#include <pugixml.hpp>

namespace {

constexpr QLatin1String PluginPrefix("brenlow_plugin_javaviewer_");
constexpr QLatin1String PluginMask("brenlow_plugin_javaviewer_*.jar");
constexpr QLatin1String InfoFile("META-INF/brenlow_plugin_info.xml");

void LogCaseDiffered(const QString& Operation, const QString& Asked, const QString& Found) {
    AddToLog(TMessageLogType::tmlWarning, TLogChannel::lcApplication, QString(), false,
             QStringLiteral("TKVTViewerHelper.%1: \"%2\" found as \"%3\"").arg(Operation, Asked, Found));
}

// Base + Name as it is on disk, looked up without regard to case when the exact name is missing;
// the exact name when nothing matches (so the caller's error names what was asked for).
QString FindIgnoringCase(const QString& Operation, const QString& Path) {
    const Platform::TPathLookup found = Platform::FindPathIgnoringCase(Path);
    if (!found)
        return Path;
    if (found.CaseDiffered)
        LogCaseDiffered(Operation, Path, found.Path);
    return found.Path;
}

// The archives of Folder matching the mask without regard to case, as the Windows file search finds
// them; sorted, so the order does not depend on the file system.
QStringList FindPluginArchives(const QString& Folder) {
    const QDir dir(Folder);
    QStringList result;
    for (const QString& name :
         dir.entryList({QString(PluginMask)}, QDir::Files | QDir::System | QDir::Hidden, QDir::Name | QDir::IgnoreCase)) {
        if (!name.startsWith(PluginPrefix) || !name.endsWith(QLatin1String(".jar")))
            LogCaseDiffered(QStringLiteral("CheckSameVersion"), PluginMask, name);
        result.append(dir.filePath(name));
    }
    return result;
}

// "7.24.2.1234" as the string list's comma text reads "7,24,2,1234".
void SplitVersion(const QString& Version, TStringList& Parts) {
    QString commaText = Version;
    commaText.replace(u'.', u',');
    Parts.SetCommaText(commaText);
}

QString ChildText(const pugi::xml_node& Root, const char* Name) {
    return QString::fromUtf8(Root.child(Name).text().get());
}

}  // namespace

bool TKVTViewerHelper::CheckSameVersion(const QString& RQCorePath) {
    QString base = RQCorePath;
    if (QFileInfo(RQCorePath).isFile())
        base = Platform::ExtractFilePath(RQCorePath);
    base = Platform::IncludeTrailingPathDelimiter(base);
    const QString libFolder = FindIgnoringCase(QStringLiteral("CheckSameVersion"), base + QStringLiteral("lib"));
    const QStringList jars = FindPluginArchives(libFolder);
    const QString version = GetViewerVersion(base);
    return CheckPluginVersions(jars, version);
}

QString TKVTViewerHelper::GetViewerVersion(const QString& Folder) {
    const QString fileName =
        FindIgnoringCase(QStringLiteral("GetViewerVersion"), Platform::IncludeTrailingPathDelimiter(Folder) + QStringLiteral("version.txt"));
    TStringList lines;
    lines.LoadFromFile(fileName);
    return lines.Count() == 2 ? lines.Strings(1) : QString();
}

QString TKVTViewerHelper::GetPluginBuildVersion(const QString& JarFile) {
    const Platform::TPrivateTempFolder& temp = Platform::ProcessTempFolder();
    if (!temp.Status())
        throw Exception(QStringLiteral("Cannot write to temp-directory: ") + temp.Status().ErrorText);
    // A folder of unguessable name in the private temporary folder stands in for the GUID folder; it
    // is removed with everything in it on every path, a failed extraction included.
    const Platform::TPrivateTempFolder dir(temp.Path());
    if (!dir.Status())
        throw Exception(QStringLiteral("Cannot write to temp-directory: ") + temp.Path());
    if (!Platform::UnZipFiles(JarFile, dir.Path()))
        return {};
    const QString infoFile = FindIgnoringCase(QStringLiteral("GetPluginBuildVersion"), dir.Path() + u'/' + InfoFile);
    if (!QFileInfo(infoFile).isFile())
        return {};
    pugi::xml_document document;
    if (!document.load_file(QFile::encodeName(infoFile).constData()))
        return {};
    const pugi::xml_node root = document.document_element();
    QString name;
    if (root.child("RequiredInternalAppName"))
        name = ChildText(root, "RequiredInternalAppName");
    if (!root.child("BuildId"))
        return {};
    // The application name and one separator character are dropped: "viewer_7.24.2.1234".
    return ChildText(root, "BuildId").mid(name.size() + 1);
}

bool TKVTViewerHelper::CheckPluginVersions(const QStringList& JarFiles, const QString& Version) {
    if (Version.isEmpty())
        return false;
    bool result = true;
    for (const QString& jar : JarFiles) {
        if (jar.endsWith(QStringLiteral("_translations.jar")))
            continue;
        TStringList parts;
        SplitVersion(Version, parts);
        result = SameVersionParts(GetPluginBuildVersion(jar), parts);
        if (!result)
            break;
    }
    return result;
}

bool TKVTViewerHelper::SameVersionParts(const QString& PluginVersion, const TStringList& Parts) {
    TStringList pluginParts;
    SplitVersion(PluginVersion, pluginParts);
    if (pluginParts.Count() != Parts.Count())
        return false;
    for (int i = 0; i < Parts.Count(); ++i) {
        if (StrToInt(DigitsOnly(pluginParts.Strings(i))) != StrToInt(DigitsOnly(Parts.Strings(i))))
            return false;
    }
    return true;
}

QString TKVTViewerHelper::DigitsOnly(const QString& Text) {
    QString result;
    for (const QChar c : Text) {
        if (c >= u'0' && c <= u'9')
            result.append(c);
    }
    return result.isEmpty() ? QStringLiteral("0") : result;
}
