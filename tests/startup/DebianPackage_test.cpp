// The Debian package built by cpack from this build folder: its control fields, its file list, the
// links it ships and that the catalogue inside it passes the launcher's own version check.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "StartupTestSupport.h"
#include "TestSupport.h"
#include "app/KVT.Viewer.Helper.h"

namespace {

constexpr auto CatalogDir = "usr/lib/rqcatalog/demo";

struct TRun {
    int ExitCode = -1;
    QString Output;
};

TRun RunProgram(const QString& Program, const QStringList& Arguments, const QString& Folder = {}) {
    QProcess process;
    if (!Folder.isEmpty())
        process.setWorkingDirectory(Folder);
    process.start(Program, Arguments);
    // Packing runs dpkg-shlibdeps over every binary; it takes seconds, not minutes.
    if (!process.waitForFinished(300000))
        return {-1, QStringLiteral("<did not end>")};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError())};
}

// The package names Depends lists, versions and alternatives dropped.
std::set<QString> DependencyNames(const QString& Depends) {
    std::set<QString> names;
    for (const QString& item : Depends.split(QRegularExpression(QStringLiteral("[,|]")), Qt::SkipEmptyParts))
        names.insert(item.trimmed().section(u' ', 0, 0).section(u':', 0, 0));
    return names;
}

// The Debian package of each library Binary links directly (its NEEDED entries), as the dynamic
// loader resolves them; what those libraries pull in is their packages' business.
std::set<QString> PackagesOfLinkedLibraries(const QString& Binary) {
    std::set<QString> needed;
    const QRegularExpression neededLine(QStringLiteral(R"(\(NEEDED\)\s+Shared library: \[(\S+)\])"));
    for (auto match = neededLine.globalMatch(RunProgram(QStringLiteral("readelf"), {QStringLiteral("-d"), Binary}).Output);
         match.hasNext();)
        needed.insert(match.next().captured(1));
    std::set<QString> packages;
    const QRegularExpression resolved(QStringLiteral(R"((\S+)\s+=>\s+(/\S+))"));
    for (auto match = resolved.globalMatch(RunProgram(QStringLiteral("ldd"), {Binary}).Output); match.hasNext();) {
        const QRegularExpressionMatch entry = match.next();
        if (!needed.contains(entry.captured(1)))
            continue;
        // dpkg knows a library by the path its package ships, which may lie on either side of the
        // /usr merge and of a symbolic link.
        const QString printed = entry.captured(2);
        const QString canonical = QFileInfo(printed).canonicalFilePath();
        std::optional<QString> package;
        for (const QString& candidate : {printed, canonical, QString(canonical).remove(QRegularExpression(QStringLiteral("^/usr"))),
                                         QString(printed).remove(QRegularExpression(QStringLiteral("^/usr")))}) {
            const TRun owner = RunProgram(QStringLiteral("dpkg"), {QStringLiteral("-S"), candidate});
            if (owner.ExitCode == 0) {
                package = owner.Output.section(u':', 0, 0).trimmed();
                break;
            }
        }
        EXPECT_TRUE(package.has_value()) << printed.toStdString();
        if (package)
            packages.insert(*package);
    }
    EXPECT_FALSE(packages.empty());
    return packages;
}

class TDebianPackageTest : public testing::Test {
protected:
    void SetUp() override {
        FEnv.Set("TMPDIR", FSuiteTemp);
        if (QStandardPaths::findExecutable(QStringLiteral("cpack")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
            GTEST_SKIP() << "cpack and dpkg-deb are needed";
        const TRun pack = RunProgram(QStringLiteral("cpack"), {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), FOut.path()},
                              QStringLiteral(BL_BUILD_DIR));
        ASSERT_EQ(pack.ExitCode, 0) << pack.Output.toStdString();
        const QStringList debs = QDir(FOut.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        ASSERT_EQ(debs.size(), 1) << pack.Output.toStdString();
        FDeb = FOut.filePath(debs.first());
    }
    QString Field(const QString& Name) const {
        return RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), FDeb, Name}).Output.trimmed();
    }

    QString FSuiteTemp = SuiteTempFolder();  // before FEnv: the version check's temporary folder outlives it
    TTempEnvironment FEnv;
    QTemporaryDir FOut;
    QString FDeb;
};

TEST_F(TDebianPackageTest, ControlFieldsNameThePackagesTheProgramNeedsAtRunTime) {
    EXPECT_EQ(Field(QStringLiteral("Package")), QStringLiteral("rqcatalog-demo"));
    EXPECT_EQ(Field(QStringLiteral("Version")), QStringLiteral(BL_PROJECT_VERSION));
    EXPECT_EQ(Field(QStringLiteral("Architecture")), RunProgram(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).Output.trimmed());
    EXPECT_FALSE(Field(QStringLiteral("Maintainer")).isEmpty());
    EXPECT_FALSE(Field(QStringLiteral("Description")).isEmpty());
    const TRun info = RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), FDeb, QStringLiteral("postinst")});
    EXPECT_TRUE(info.Output.contains(QStringLiteral("install -d -m 1775 -o root -g users /var/lib/Orvanta"))) << info.Output.toStdString();

    const QString depends = Field(QStringLiteral("Depends"));
    const std::set<QString> names = DependencyNames(depends);
    // Started or loaded at run time, invisible to the linker: the browser engine's helper process and
    // the Java runtime of the catalogue.
    for (const char* needed : {"libqt6webenginecore6-bin", "default-jre-headless"}) {
        SCOPED_TRACE(needed);
        EXPECT_TRUE(names.contains(QLatin1String(needed))) << depends.toStdString();
    }
    // Every library the launcher links comes from a package the package depends on (Qt 6 with the
    // browser engine, and libzip, libacl and libcurl once the launcher calls what needs them).
    const QString launcher = QStringLiteral(BL_DEMO_CATALOG_DIR "/RQCatalog");
    for (const QString& package : PackagesOfLinkedLibraries(launcher)) {
        SCOPED_TRACE(package.toStdString());
        EXPECT_TRUE(names.contains(package)) << depends.toStdString();
    }
}

TEST_F(TDebianPackageTest, HoldsTheCatalogueFolderTheCommandTheDesktopEntryAndTheIconOnly) {
    const TRun list = RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), FDeb});
    ASSERT_EQ(list.ExitCode, 0) << list.Output.toStdString();
    // "-rwxr-xr-x root/root 123 2026-01-01 00:00 ./usr/lib/.../RQCatalog" or "... -> target" for links.
    std::set<QString> files;
    for (const QString& line : list.Output.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'd'))
            continue;
        EXPECT_TRUE(line.section(u' ', 1, 1, QString::SectionSkipEmpty) == u"root/root") << line.toStdString();
        const QString path = line.section(u' ', 5, 5, QString::SectionSkipEmpty);
        files.insert(path.mid(2));  // without "./"
        if (path.endsWith(QStringLiteral("/RQCatalog")) || path.endsWith(QStringLiteral("/RQCatalogEngineCheck"))) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("-rwxr-xr-x"))) << line.toStdString();
        }
    }
    const QString catalog = QLatin1String(CatalogDir);
    const std::set<QString> expected = {
        catalog + QStringLiteral("/RQCatalog"),
        catalog + QStringLiteral("/RQCatalogEngineCheck"),
        catalog + QStringLiteral("/Etk.blk"),
        catalog + QStringLiteral("/version.txt"),
        catalog + QStringLiteral("/jre/bin/java"),
        catalog + QStringLiteral("/lib/etk-viewer-demo.jar"),
        catalog + QStringLiteral("/lib/brenlow_plugin_javaviewer_demo.jar"),
        catalog + QStringLiteral("/lang/RQCatalog_lang_de.so"),
        catalog + QStringLiteral("/lang/RQCatalog_lang_en.so"),
        catalog + QStringLiteral("/lang/RQCatalog_lang_fr.so"),
        catalog + QStringLiteral("/logos/start.png"),
        catalog + QStringLiteral("/TRANSLATIONS_CUSTOM/RQCatalog_lang_en.cut"),
        QStringLiteral("usr/bin/rqcatalog-demo"),
        QStringLiteral("usr/share/applications/rqcatalog-demo.desktop"),
        QStringLiteral("usr/share/icons/hicolor/scalable/apps/rqcatalog.svg"),
    };
    EXPECT_EQ(files, expected);
}

TEST_F(TDebianPackageTest, LinksDesktopEntryAndCatalogueWorkInTheUnpackedTree) {
    QTemporaryDir root;
    const TRun extract = RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), FDeb, root.path()});
    ASSERT_EQ(extract.ExitCode, 0) << extract.Output.toStdString();
    const QString catalog = root.filePath(QLatin1String(CatalogDir));
    EXPECT_EQ(QFileInfo(catalog + QStringLiteral("/jre/bin/java")).symLinkTarget(), QStringLiteral("/usr/lib/jvm/default-java/bin/java"));
    // The command is a relative link, so it also works below another prefix.
    const QFileInfo command(root.filePath(QStringLiteral("usr/bin/rqcatalog-demo")));
    EXPECT_TRUE(command.isSymLink());
    EXPECT_EQ(command.canonicalFilePath(), QFileInfo(catalog + QStringLiteral("/RQCatalog")).canonicalFilePath());

    const QString entry = QString::fromUtf8(ReadBytes(root.filePath(QStringLiteral("usr/share/applications/rqcatalog-demo.desktop"))));
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nType=Application\n")));
    // %U: deep-link arguments reach the launcher and so the running window.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=rqcatalog-demo %U\n"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nIcon=rqcatalog\n")));
    EXPECT_TRUE(ReadBytes(root.filePath(QStringLiteral("usr/share/icons/hicolor/scalable/apps/rqcatalog.svg"))).contains("<svg"));

    EXPECT_TRUE(TKVTViewerHelper::CheckSameVersion(catalog));
    // The launcher's engine check runs from the catalogue folder.
    const TRun check = RunProgram(catalog + QStringLiteral("/RQCatalogEngineCheck"),
                                  {QStringLiteral("--result"), FEnv.FilePath(QStringLiteral("verdict")),
                                   QStringLiteral("--limit-ms"), QStringLiteral("30000"), QStringLiteral("-platform"),
                                   QStringLiteral("offscreen")});
    EXPECT_EQ(check.ExitCode, 0) << check.Output.toStdString();
}

}  // namespace
