// The Debian package built by cpack from this build folder: its control fields and maintainer
// scripts, its file list, stripped and hardened binaries with their symbols in a package of their own,
// the desktop entries, file type, manual pages and metadata, Debian's own checks (lintian,
// desktop-file-validate, appstreamcli) and that the catalogue inside it passes the launcher's own
// version check. The package is packed once for all of them by the ctest fixture package_build.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>

#include "startup/StartupTestSupport.h"
#include "TestSupport.h"
#include "app/KVT.Viewer.Helper.h"

namespace {

constexpr auto CatalogDir = "usr/lib/rqcatalog/demo";

struct TRun {
    int ExitCode = -1;
    QString Output;
};

TRun RunProgram(const QString& Program, const QStringList& Arguments, const QString& Folder = {},
                const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    if (!Folder.isEmpty())
        process.setWorkingDirectory(Folder);
    process.setProcessEnvironment(Environment);
    process.start(Program, Arguments);
    // Packing runs dpkg-shlibdeps and objcopy over every binary, lintian reads them all: minutes at most.
    if (!process.waitForFinished(300000))
        return {-1, QStringLiteral("<did not end>")};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError())};
}

bool Installed(const char* Program) { return !QStandardPaths::findExecutable(QLatin1String(Program)).isEmpty(); }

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

// "-rwxr-xr-x root/root 123 2026-01-01 00:00 ./usr/lib/.../RQCatalog" (or "... -> target" for links)
// per entry of dpkg-deb -c.
struct TEntry {
    QString Mode;
    QString Owner;
    qint64 Size = 0;
    QString Path;  // without "./"
};

std::vector<TEntry> Entries(const QString& Deb) {
    std::vector<TEntry> entries;
    const TRun list = RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), Deb});
    EXPECT_EQ(list.ExitCode, 0) << list.Output.toStdString();
    for (const QString& line : list.Output.split(u'\n', Qt::SkipEmptyParts))
        entries.push_back({line.section(u' ', 0, 0, QString::SectionSkipEmpty), line.section(u' ', 1, 1, QString::SectionSkipEmpty),
                           line.section(u' ', 2, 2, QString::SectionSkipEmpty).toLongLong(),
                           line.section(u' ', 5, 5, QString::SectionSkipEmpty).mid(2)});
    return entries;
}

// The programs of the package that are ELF files, and whether they call a function FORTIFY checks
// (blreg writes with fwrite only, which has no checked form).
const struct {
    const char* Path;
    bool CallsCheckedFunctions;
} Binaries[] = {{"usr/lib/rqcatalog/demo/RQCatalog", true},
                {"usr/lib/rqcatalog/demo/RQCatalogEngineCheck", true},
                {"usr/bin/blreg", false},
                {"usr/bin/etkconfig", true}};

class TDebianPackageTest : public testing::Test {
protected:
    // The package of the fixture, unpacked once per test program.
    static void SetUpTestSuite() {
        const QDir packed(QStringLiteral(BL_PACKAGE_DIR));
        const QStringList debs = packed.entryList({QStringLiteral("*.deb")}, QDir::Files);
        const QStringList ddebs = packed.entryList({QStringLiteral("*.ddeb")}, QDir::Files);
        if (debs.size() != 1)
            return;
        FDeb = packed.filePath(debs.first());
        if (ddebs.size() == 1)
            FDdeb = packed.filePath(ddebs.first());
        FOut = std::make_unique<QTemporaryDir>();
        FRoot = FOut->filePath(QStringLiteral("root"));
        FExtracted = RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), FDeb, FRoot}).ExitCode == 0;
    }
    static void TearDownTestSuite() { FOut.reset(); }

    void SetUp() override {
        FEnv.Set("TMPDIR", FSuiteTemp);
        if (!Installed("cpack") || !Installed("dpkg-deb"))
            GTEST_SKIP() << "cpack and dpkg-deb are needed";
        ASSERT_FALSE(FDeb.isEmpty()) << "no package in " BL_PACKAGE_DIR " (ctest's fixture package_build packs it)";
        ASSERT_TRUE(FExtracted);
    }
    static QString Field(const QString& Name) {
        return RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), FDeb, Name}).Output.trimmed();
    }
    static QString ControlFile(const QString& Name) {
        return RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), FDeb, Name}).Output;
    }
    static QString Unpacked(const QString& Path) { return FRoot + u'/' + Path; }

    static inline std::unique_ptr<QTemporaryDir> FOut;
    static inline QString FDeb;
    static inline QString FDdeb;
    static inline QString FRoot;
    static inline bool FExtracted = false;

    QString FSuiteTemp = SuiteTempFolder();  // before FEnv: the version check's temporary folder outlives it
    TTempEnvironment FEnv;
};

TEST_F(TDebianPackageTest, ControlFieldsNameThePackagesTheProgramNeedsAtRunTime) {
    EXPECT_EQ(Field(QStringLiteral("Package")), QStringLiteral("rqcatalog-demo"));
    EXPECT_EQ(Field(QStringLiteral("Version")), QStringLiteral(BL_PROJECT_VERSION));
    EXPECT_EQ(Field(QStringLiteral("Architecture")), RunProgram(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).Output.trimmed());
    EXPECT_FALSE(Field(QStringLiteral("Maintainer")).isEmpty());
    EXPECT_FALSE(Field(QStringLiteral("Description")).isEmpty());

    const QString depends = Field(QStringLiteral("Depends"));
    const std::set<QString> names = DependencyNames(depends);
    // Started or loaded at run time, invisible to the linker: the browser engine's helper process, the
    // Java runtime of the catalogue, and setfacl for the log folders.
    for (const char* needed : {"libqt6webenginecore6-bin", "default-jre-headless", "acl"}) {
        SCOPED_TRACE(needed);
        EXPECT_TRUE(names.contains(QLatin1String(needed))) << depends.toStdString();
    }
    // Wayland sessions need Qt's Wayland plugin.
    EXPECT_TRUE(DependencyNames(Field(QStringLiteral("Recommends"))).contains(QStringLiteral("qt6-wayland")));
    // Every library the launcher links comes from a package the package depends on (Qt 6 with the
    // browser engine, and libzip, libacl and libcurl once the launcher calls what needs them).
    const QString launcher = QStringLiteral(BL_DEMO_CATALOG_DIR "/RQCatalog");
    for (const QString& package : PackagesOfLinkedLibraries(launcher)) {
        SCOPED_TRACE(package.toStdString());
        EXPECT_TRUE(names.contains(package)) << depends.toStdString();
    }
}

// dpkg-gencontrol's measure: every file its size in KiB rounded up, every other entry 1 KiB.
TEST_F(TDebianPackageTest, InstalledSizeIsWhatThePackageHolds) {
    qint64 kib = 0;
    for (const TEntry& entry : Entries(FDeb))
        kib += entry.Mode.startsWith(u'-') ? (entry.Size + 1023) / 1024 : 1;
    const qint64 stated = Field(QStringLiteral("Installed-Size")).toLongLong();
    // Debian tolerates the few KiB its tools count differently (the directories); not a factor.
    EXPECT_NEAR(static_cast<double>(stated), static_cast<double>(kib), 64.0) << "stated " << stated << " KiB, holds " << kib << " KiB";
}

TEST_F(TDebianPackageTest, HoldsTheCatalogueTheCommandsAndWhatTheDesktopAndDebianNeed) {
    std::set<QString> files;
    for (const TEntry& entry : Entries(FDeb)) {
        if (entry.Mode.startsWith(u'd'))
            continue;
        SCOPED_TRACE(entry.Path.toStdString());
        EXPECT_EQ(entry.Owner, QStringLiteral("root/root"));
        files.insert(entry.Path);
        const bool program = entry.Path.startsWith(QStringLiteral("usr/bin/")) || entry.Path.endsWith(QStringLiteral("/RQCatalog")) ||
                             entry.Path.endsWith(QStringLiteral("/RQCatalogEngineCheck"));
        if (!entry.Mode.startsWith(u'l')) {
            EXPECT_EQ(entry.Mode, program ? QStringLiteral("-rwxr-xr-x") : QStringLiteral("-rw-r--r--"));
        }
    }
    const QString catalog = QLatin1String(CatalogDir);
    std::set<QString> expected = {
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
        QStringLiteral("etc/Orvanta/RQCatalog/LogSettings.ini"),
        QStringLiteral("usr/share/applications/rqcatalog-demo.desktop"),
        QStringLiteral("usr/share/applications/rqcatalog-open.desktop"),
        QStringLiteral("usr/share/mime/packages/rqcatalog.xml"),
        QStringLiteral("usr/share/metainfo/invalid.rqcatalog.demo.metainfo.xml"),
        QStringLiteral("usr/share/icons/hicolor/scalable/apps/rqcatalog.svg"),
        QStringLiteral("usr/share/doc/rqcatalog-demo/copyright"),
        QStringLiteral("usr/share/doc/rqcatalog-demo/changelog.gz"),
    };
    // Every command has its manual page.
    for (const char* command : {"rqcatalog-demo", "rqcatalog-open", "blreg", "etkconfig"}) {
        expected.insert(QStringLiteral("usr/bin/") + QLatin1String(command));
        expected.insert(QStringLiteral("usr/share/man/man1/") + QLatin1String(command) + QStringLiteral(".1.gz"));
    }
    EXPECT_EQ(files, expected);

    // The administrator's log settings are a conffile, which purging removes.
    EXPECT_EQ(ControlFile(QStringLiteral("conffiles")).trimmed(), QStringLiteral("/etc/Orvanta/RQCatalog/LogSettings.ini"));
    // The changelog is Debian's, of this version.
    const TRun changelog = RunProgram(QStringLiteral("gzip"), {QStringLiteral("-dc"), Unpacked(QStringLiteral("usr/share/doc/rqcatalog-demo/changelog.gz"))});
    EXPECT_TRUE(changelog.Output.startsWith(QStringLiteral("rqcatalog-demo (" BL_PROJECT_VERSION ") "))) << changelog.Output.toStdString();
    EXPECT_TRUE(ReadBytes(Unpacked(QStringLiteral("usr/share/doc/rqcatalog-demo/copyright"))).startsWith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"));
}

// Stripped, with the distribution's hardening: stack protector, checked functions, PIE, full RELRO.
// The symbols lie in the -dbgsym package under the build id, where debuggers and the log's stack
// traces find them.
TEST_F(TDebianPackageTest, BinariesAreStrippedHardenedAndTheirSymbolsShippedApart) {
    ASSERT_FALSE(FDdeb.isEmpty()) << "no debugging symbol package";
    QTemporaryDir symbols;
    ASSERT_EQ(RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), FDdeb, symbols.path()}).ExitCode, 0);
    for (const auto& binary : Binaries) {
        SCOPED_TRACE(binary.Path);
        const QString path = Unpacked(QLatin1String(binary.Path));
        const QString sections = RunProgram(QStringLiteral("readelf"), {QStringLiteral("-S"), QStringLiteral("-W"), path}).Output;
        EXPECT_FALSE(sections.contains(QStringLiteral(".debug_info"))) << "not stripped";
        EXPECT_FALSE(sections.contains(QStringLiteral(".symtab"))) << "not stripped";
        const QString header = RunProgram(QStringLiteral("readelf"), {QStringLiteral("-h"), path}).Output;
        EXPECT_TRUE(header.contains(QRegularExpression(QStringLiteral(R"(Type:\s+DYN)")))) << "not position-independent";
        const QString segments = RunProgram(QStringLiteral("readelf"), {QStringLiteral("-l"), QStringLiteral("-W"), path}).Output;
        EXPECT_TRUE(segments.contains(QStringLiteral("GNU_RELRO")));
        const QString dynamic = RunProgram(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral("-W"), path}).Output;
        EXPECT_TRUE(dynamic.contains(QRegularExpression(QStringLiteral(R"(\(FLAGS\)\s+BIND_NOW|\(FLAGS_1\)\s+Flags:.*\bNOW\b)"))))
            << "no bind-now";
        const QString imports = RunProgram(QStringLiteral("readelf"), {QStringLiteral("--dyn-syms"), QStringLiteral("-W"), path}).Output;
        EXPECT_TRUE(imports.contains(QStringLiteral("__stack_chk_fail"))) << "no stack protector";
        if (binary.CallsCheckedFunctions) {
            EXPECT_TRUE(imports.contains(QRegularExpression(QStringLiteral(R"(__\w+_chk\b)")))) << "no checked (FORTIFY) functions";
        }

        const QRegularExpression buildIdLine(QStringLiteral(R"(Build ID: ([0-9a-f]{2})([0-9a-f]+))"));
        const QRegularExpressionMatch id = buildIdLine.match(RunProgram(QStringLiteral("readelf"), {QStringLiteral("-n"), path}).Output);
        ASSERT_TRUE(id.hasMatch());
        const QString debugFile = symbols.filePath(QStringLiteral("usr/lib/debug/.build-id/%1/%2.debug").arg(id.captured(1), id.captured(2)));
        EXPECT_TRUE(RunProgram(QStringLiteral("readelf"), {QStringLiteral("-S"), QStringLiteral("-W"), debugFile}).Output.contains(QStringLiteral(".debug_info")))
            << debugFile.toStdString();
    }
}

TEST_F(TDebianPackageTest, LintianFindsNoErrorAndOnlyTheWarningsWeExplain) {
    if (!Installed("lintian"))
        GTEST_SKIP() << "lintian is needed";
    const TRun lintian = RunProgram(QStringLiteral("lintian"), {QStringLiteral("--tag-display-limit"), QStringLiteral("0"), FDeb});
    // Warnings that belong to what a catalogue is: its Java application lies in lib/ beside the
    // launcher, which starts it from there; the demo plug-in jar holds only its description; the
    // language libraries are plug-ins of our own format that need no other library.
    const std::set<QString> explained = {QStringLiteral("jar-not-in-usr-share"), QStringLiteral("codeless-jar"),
                                         QStringLiteral("shared-library-lacks-prerequisites")};
    for (const QString& line : lintian.Output.split(u'\n', Qt::SkipEmptyParts)) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_FALSE(line.startsWith(QStringLiteral("E: ")));
        if (line.startsWith(QStringLiteral("W: "))) {
            EXPECT_TRUE(explained.contains(line.section(u' ', 2, 2)));
        }
    }
}

TEST_F(TDebianPackageTest, DesktopEntriesFileTypeAndMetadataPassTheDesktopsChecks) {
    const QString applications = Unpacked(QStringLiteral("usr/share/applications/"));
    const struct {
        const char* File;
        const char* Exec;
    } entries[] = {
        // The application name makes a second click or a deep link go to the running window.
        {"rqcatalog-demo.desktop", "\nExec=rqcatalog-demo -AppName:rqcatalog-demo %U\n"},
        {"rqcatalog-open.desktop", "\nExec=rqcatalog-open %f\n"},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.File);
        const QString path = applications + QLatin1String(entry.File);
        const QString text = QString::fromUtf8(ReadBytes(path));
        EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("\nVersion=1.4\n")));
        EXPECT_TRUE(text.contains(QLatin1String(entry.Exec))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=rqcatalog\n")));
        if (Installed("desktop-file-validate")) {
            const TRun check = RunProgram(QStringLiteral("desktop-file-validate"), {path});
            EXPECT_EQ(check.ExitCode, 0);
            EXPECT_EQ(check.Output, QString());
        }
    }
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(applications + QStringLiteral("rqcatalog-open.desktop")))
                    .contains(QStringLiteral("\nMimeType=application/x-brenlow-project;\n")));
    EXPECT_TRUE(ReadBytes(Unpacked(QStringLiteral("usr/share/icons/hicolor/scalable/apps/rqcatalog.svg"))).contains("<svg"));

    // The file type, compiled as the desktop does: project files by name and by their root element.
    if (Installed("update-mime-database")) {
        QTemporaryDir share;
        QDir().mkpath(share.filePath(QStringLiteral("mime/packages")));
        ASSERT_TRUE(QFile::copy(Unpacked(QStringLiteral("usr/share/mime/packages/rqcatalog.xml")),
                                share.filePath(QStringLiteral("mime/packages/rqcatalog.xml"))));
        const TRun update = RunProgram(QStringLiteral("update-mime-database"), {share.filePath(QStringLiteral("mime"))});
        ASSERT_EQ(update.ExitCode, 0) << update.Output.toStdString();
        EXPECT_TRUE(ReadBytes(share.filePath(QStringLiteral("mime/globs2"))).contains(":application/x-brenlow-project:*.blk"));
        EXPECT_TRUE(ReadBytes(share.filePath(QStringLiteral("mime/XMLnamespaces"))).contains(" BRENLOW application/x-brenlow-project"));
    }
    if (Installed("appstreamcli")) {
        const TRun check = RunProgram(QStringLiteral("appstreamcli"),
                                      {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                       Unpacked(QStringLiteral("usr/share/metainfo/invalid.rqcatalog.demo.metainfo.xml"))});
        EXPECT_EQ(check.ExitCode, 0) << check.Output.toStdString();
    }
}

// The opener starts the launcher that lies beside the project file, with an application name of
// that folder's own: the same catalogue opened twice goes to one window, two catalogues to two.
TEST_F(TDebianPackageTest, OpenerStartsTheCataloguesOwnLauncherWithTheFoldersApplicationName) {
    const QString opener = Unpacked(QStringLiteral("usr/bin/rqcatalog-open"));
    QTemporaryDir data;
    const QString record = data.filePath(QStringLiteral("record"));
    QStringList names;
    for (const char* folder : {"Cat A", "Cat B", "Cat A"}) {
        SCOPED_TRACE(folder);
        const QString catalog = data.filePath(QLatin1String(folder));
        WriteBytes(catalog + QStringLiteral("/Etk.blk"), "<BRENLOW/>");
        WriteBytes(catalog + QStringLiteral("/RQCatalog"), "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > \"$BL_TEST_RECORD\"\n");
        QFile::setPermissions(catalog + QStringLiteral("/RQCatalog"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BL_TEST_RECORD"), record);
        // Started from elsewhere, with a relative path, as a file manager would not but a shell may.
        const TRun run = RunProgram(opener, {QLatin1String(folder) + QStringLiteral("/./Etk.blk")}, data.path(), environment);
        ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
        const QStringList arguments = QString::fromUtf8(ReadBytes(record)).split(u'|', Qt::SkipEmptyParts);
        ASSERT_EQ(arguments.size(), 3) << arguments.join(u'|').toStdString();
        EXPECT_EQ(arguments.at(0), catalog + QStringLiteral("/RQCatalog"));
        EXPECT_TRUE(arguments.at(1).startsWith(QStringLiteral("-AppName:"))) << arguments.at(1).toStdString();
        EXPECT_EQ(arguments.at(2), catalog + QStringLiteral("/Etk.blk"));
        names.append(arguments.at(1));
    }
    EXPECT_NE(names.at(0), names.at(1));
    EXPECT_EQ(names.at(0), names.at(2));
    const TRun missing = RunProgram(opener, {data.filePath(QStringLiteral("nothing/Etk.blk"))});
    EXPECT_EQ(missing.ExitCode, 2);
    EXPECT_TRUE(missing.Output.contains(QStringLiteral("no such file"))) << missing.Output.toStdString();
}

TEST_F(TDebianPackageTest, LinksAndCatalogueWorkInTheUnpackedTree) {
    const QString catalog = Unpacked(QLatin1String(CatalogDir));
    // Relative links, so the tree also works where it is unpacked, not only below /.
    EXPECT_EQ(RunProgram(QStringLiteral("readlink"), {catalog + QStringLiteral("/jre/bin/java")}).Output,
              QStringLiteral("../../../../jvm/default-java/bin/java\n"));
    EXPECT_EQ(QDir::cleanPath(QStringLiteral("/usr/lib/rqcatalog/demo/jre/bin/../../../../jvm/default-java/bin/java")),
              QStringLiteral("/usr/lib/jvm/default-java/bin/java"));
    const QFileInfo command(Unpacked(QStringLiteral("usr/bin/rqcatalog-demo")));
    EXPECT_TRUE(command.isSymLink());
    EXPECT_EQ(command.canonicalFilePath(), QFileInfo(catalog + QStringLiteral("/RQCatalog")).canonicalFilePath());

    EXPECT_TRUE(TKVTViewerHelper::CheckSameVersion(catalog));
    // The launcher's engine check runs from the catalogue folder, stripped as it is.
    const TRun check = RunProgram(catalog + QStringLiteral("/RQCatalogEngineCheck"),
                                  {QStringLiteral("--result"), FEnv.FilePath(QStringLiteral("verdict")),
                                   QStringLiteral("--limit-ms"), QStringLiteral("30000"), QStringLiteral("-platform"),
                                   QStringLiteral("offscreen")});
    EXPECT_EQ(check.ExitCode, 0) << check.Output.toStdString();
}

}  // namespace
