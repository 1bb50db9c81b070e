/*
 * Tests the catalogue version check against small catalogue folders built in a temporary
 * environment. Each folder holds a version.txt with a header line and a dotted version, plus zip
 * archives whose plug-in information XML carries a BuildId. The tests call CheckSameVersion and
 * GetPluginBuildVersion on these folders. The fixture points TMPDIR into a suite folder, and table
 * tests rebuild the catalogue for every row. After each check the process's private temporary
 * folder must be empty again. The rows cover file and folder name case, broken or damaged
 * archives, and the exceptions raised for a missing version.txt or an oversized version part.
 */
#include "app/KVT.Viewer.Helper.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <optional>

#include "StartupTestSupport.h"
#include "TestSupport.h"
#include "platform/PrivateTemp.h"
#include "util/Exception.h"

namespace {

// The version the check compares is BuildId with AppName and one separator removed; BuildId
// "catalogviewer-7.1" with AppName "catalogviewer" gives "7.1", as the test further down expects.
QByteArray PluginInfo(const QByteArray& BuildId, const QByteArray& AppName = "viewer") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PluginInfo>\n  <Name>Java viewer</Name>\n"
           "  <RequiredInternalAppName>" + AppName + "</RequiredInternalAppName>\n  <BuildId>" + BuildId +
           "</BuildId>\n</PluginInfo>\n";
}

// A manifest plus the information file under META-INF, the path from which the version is read.
std::vector<std::pair<QString, QByteArray>> PluginEntries(const QByteArray& Info) {
    return {{QStringLiteral("META-INF/MANIFEST.MF"), "Manifest-Version: 1.0\r\n"},
            {QStringLiteral("META-INF/brenlow_plugin_info.xml"), Info}};
}

class TKVTViewerHelperTest : public testing::Test {
protected:
    // Set here, after the fields are built, so the private temporary folder the check uses lies
    // inside the suite folder.
    void SetUp() override { FEnv.Set("TMPDIR", FSuiteTemp); }

    QString Catalog() const { return FEnv.FilePath(QStringLiteral("catalog")); }
    void WriteVersion(const QByteArray& Text, const QString& Name = QStringLiteral("version.txt")) {
        WriteBytes(Catalog() + u'/' + Name, Text);
    }
    // Makes the target folder first (lib unless another name or case is passed), then writes a jar
    // whose information file carries BuildId.
    void WritePlugin(const QString& Name, const QByteArray& BuildId, const QString& Folder = QStringLiteral("lib")) {
        QDir().mkpath(Catalog() + u'/' + Folder);
        WriteZip(Catalog() + u'/' + Folder + u'/' + Name, PluginEntries(PluginInfo(BuildId)));
    }
    // Whatever the check leaves in the private temporary folder: it must clean up after itself.
    QStringList TempLeftovers() const {
        // Hidden entries are listed too, so a leftover dot-file also fails the emptiness check.
        return QDir(Platform::ProcessTempFolder().Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Members are built in declaration order and destroyed in reverse, so this path exists before
    // FEnv changes TMPDIR and is still valid after FEnv is gone.
    QString FSuiteTemp = SuiteTempFolder();  // before FEnv: it must outlive this test's TMPDIR
    TTempEnvironment FEnv;
};

// Two CRLF-terminated lines: a header line and the four-part version every viewer archive row is
// compared against.
constexpr QByteArrayView Consistent = "Version\r\n7.24.2.1234\r\n";

TEST_F(TKVTViewerHelperTest, ComparesEveryViewerArchiveWithVersionTxt) {
    struct TRow {
        const char* Name;
        QByteArray VersionTxt;
        QString VersionFileName;
        std::vector<std::pair<QString, QByteArray>> Plugins;  // file name in lib, BuildId
        bool Expected;
    };
    const QString jar = QStringLiteral("brenlow_plugin_javaviewer_demo.jar");
    // The rows expect several things. Only archives named like the viewer archive are compared, so
    // translation and other plug-in jars with viewer_1.0 still pass. A suffix such as -beta is
    // reduced to its digits, so 1234-beta matches 1234. A version.txt without exactly two lines
    // fails, and so does a build with only three parts. File names are matched in any case.
    const TRow rows[] = {
        {"consistent", Consistent.toByteArray(), "version.txt", {{jar, "viewer_7.24.2.1234"}}, true},
        {"build differs", Consistent.toByteArray(), "version.txt", {{jar, "viewer_7.24.2.1235"}}, false},
        {"suffix reduced to digits", Consistent.toByteArray(), "version.txt", {{jar, "viewer_7.24.2.1234-beta"}}, true},
        {"fewer parts", Consistent.toByteArray(), "version.txt", {{jar, "viewer_7.24.2"}}, false},
        {"only translations", Consistent.toByteArray(), "version.txt",
         {{QStringLiteral("brenlow_plugin_javaviewer_de_translations.jar"), "viewer_1.0"}}, true},
        {"no lib folder", Consistent.toByteArray(), "version.txt", {}, true},
        {"version.txt with one line", "7.24.2.1234\n", "version.txt", {{jar, "viewer_7.24.2.1234"}}, false},
        {"version.txt with three lines", "Version\n7.24.2.1234\nextra\n", "version.txt", {{jar, "viewer_7.24.2.1234"}}, false},
        {"second archive differs", Consistent.toByteArray(), "version.txt",
         {{QStringLiteral("brenlow_plugin_javaviewer_a.jar"), "viewer_7.24.2.1234"},
          {QStringLiteral("brenlow_plugin_javaviewer_b.jar"), "viewer_7.24.2.1"}},
         false},
        {"other plug-ins ignored", Consistent.toByteArray(), "version.txt",
         {{QStringLiteral("brenlow_plugin_other.jar"), "viewer_1.0"}}, true},
        // Regression: version.txt was looked up by its exact name only, so a catalogue copied from
        // Windows with "Version.txt" ended the start silently.
        {"Version.txt renamed", Consistent.toByteArray(), "Version.txt", {{jar, "viewer_7.24.2.1234"}}, true},
        {"VERSION.TXT renamed, build differs", Consistent.toByteArray(), "VERSION.TXT", {{jar, "viewer_7.24.2.1235"}}, false},
        // Regression: the archive mask matched case-sensitively, so an upper-case archive was never
        // compared and a mismatching viewer started.
        {"upper-case archive differs", Consistent.toByteArray(), "version.txt",
         {{QStringLiteral("BRENLOW_PLUGIN_JAVAVIEWER_1.JAR"), "viewer_7.24.2.1235"}}, false},
        {"upper-case archive consistent", Consistent.toByteArray(), "version.txt",
         {{QStringLiteral("Brenlow_Plugin_JavaViewer_1.Jar"), "viewer_7.24.2.1234"}}, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // Every row starts from an empty catalogue, so no archive from an earlier row is compared.
        QDir(Catalog()).removeRecursively();
        WriteVersion(row.VersionTxt, row.VersionFileName);
        for (const auto& [name, buildId] : row.Plugins)
            WritePlugin(name, buildId);
        // The folder is passed here with a trailing slash and in the other tests without one; both
        // forms are expected to work.
        EXPECT_EQ(TKVTViewerHelper::CheckSameVersion(Catalog() + u'/'), row.Expected);
        EXPECT_EQ(TempLeftovers(), QStringList());
    }
}

TEST_F(TKVTViewerHelperTest, LibFolderIsFoundWhateverItsCase) {
    WriteVersion(Consistent.toByteArray());
    // The lib folder written in upper case is still found, and its archive's build differs, so the
    // result is false.
    WritePlugin(QStringLiteral("brenlow_plugin_javaviewer_demo.jar"), "viewer_7.24.2.1235", QStringLiteral("LIB"));
    EXPECT_FALSE(TKVTViewerHelper::CheckSameVersion(Catalog()));
}

TEST_F(TKVTViewerHelperTest, BrokenArchivesGiveNoVersionAndFailTheCheck) {
    struct TRow {
        const char* Name;
        std::optional<std::vector<std::pair<QString, QByteArray>>> Entries;  // nullopt: not a zip at all
    };
    // Each row spoils the only viewer archive in another way. "Entry outside the folder" has a
    // valid information file next to an entry named with "..", and is still expected to give no
    // version at all.
    const TRow rows[] = {
        {"not a zip", std::nullopt},
        {"empty archive", std::vector<std::pair<QString, QByteArray>>{}},
        {"no information file", std::vector<std::pair<QString, QByteArray>>{{"META-INF/MANIFEST.MF", "x"}}},
        {"no BuildId", std::vector<std::pair<QString, QByteArray>>{
                           {"META-INF/brenlow_plugin_info.xml", "<P><RequiredInternalAppName>viewer</RequiredInternalAppName></P>"}}},
        {"not XML", std::vector<std::pair<QString, QByteArray>>{{"META-INF/brenlow_plugin_info.xml", "<P><BuildId>"}}},
        {"entry outside the folder", std::vector<std::pair<QString, QByteArray>>{
                                         {"../escaped.xml", "x"}, {"META-INF/brenlow_plugin_info.xml", PluginInfo("viewer_7.24.2.1234")}}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        QDir(Catalog()).removeRecursively();
        WriteVersion(Consistent.toByteArray());
        const QString jar = Catalog() + QStringLiteral("/lib/brenlow_plugin_javaviewer_demo.jar");
        if (row.Entries) {
            QDir().mkpath(QFileInfo(jar).path());
            WriteZip(jar, *row.Entries);
        } else {
            WriteBytes(jar, "this is no archive");
        }
        // An empty string is the no-version result. A viewer archive that yields none makes the
        // whole check false rather than being passed over.
        EXPECT_EQ(TKVTViewerHelper::GetPluginBuildVersion(jar), QString());
        EXPECT_FALSE(TKVTViewerHelper::CheckSameVersion(Catalog()));
        EXPECT_EQ(TempLeftovers(), QStringList());
    }
}

// The zip reader hands out an entry's bytes before it has checked their checksum; a damaged archive
// must not be read as if it were whole.
TEST_F(TKVTViewerHelperTest, DamagedArchiveIsNotReadAsWhole) {
    WriteVersion(Consistent.toByteArray());
    WritePlugin(QStringLiteral("brenlow_plugin_javaviewer_demo.jar"), "viewer_7.24.2.1235");
    const QString jar = Catalog() + QStringLiteral("/lib/brenlow_plugin_javaviewer_demo.jar");
    QByteArray bytes = ReadBytes(jar);
    const qsizetype at = bytes.indexOf("viewer_7.24.2.1235");
    ASSERT_GE(at, 0);
    // The BuildId text is 18 characters long, so at + 17 is its last digit. Changing 5 to 4 makes
    // the stored bytes read like 1234, while the stored checksum still belongs to the old bytes.
    bytes[at + 17] = '4';  // now reads like the consistent version, but fails its checksum
    WriteBytes(jar, bytes);
    EXPECT_EQ(TKVTViewerHelper::GetPluginBuildVersion(jar), QString());
    EXPECT_FALSE(TKVTViewerHelper::CheckSameVersion(Catalog()));
}

TEST_F(TKVTViewerHelperTest, BuildVersionDropsTheApplicationNameAndOneSeparator) {
    const QString jar = Catalog() + QStringLiteral("/lib/brenlow_plugin_javaviewer_demo.jar");
    QDir().mkpath(QFileInfo(jar).path());
    // Dropping the application name and the single "-" after it leaves "7.1".
    WriteZip(jar, PluginEntries(PluginInfo("catalogviewer-7.1", "catalogviewer")));
    EXPECT_EQ(TKVTViewerHelper::GetPluginBuildVersion(jar), QStringLiteral("7.1"));
}

TEST_F(TKVTViewerHelperTest, MissingVersionTxtOrOversizedPartRaisesForTheSilentEnd) {
    WritePlugin(QStringLiteral("brenlow_plugin_javaviewer_demo.jar"), "viewer_7.24.2.1234");
    // No version.txt exists yet at this point, so the check raises EStreamError instead of
    // returning false.
    EXPECT_THROW(TKVTViewerHelper::CheckSameVersion(Catalog()), EStreamError);
    WriteVersion("Version\n7.24.2.99999999999\n");
    // 99999999999 is too large for the part's number conversion; the check raises EConvertError
    // rather than reading a wrapped value.
    EXPECT_THROW(TKVTViewerHelper::CheckSameVersion(Catalog()), EConvertError);
}

TEST_F(TKVTViewerHelperTest, PathOfAFileInTheCatalogueNamesItsFolder) {
    WriteVersion(Consistent.toByteArray());
    WritePlugin(QStringLiteral("brenlow_plugin_javaviewer_demo.jar"), "viewer_7.24.2.1235");
    WriteBytes(Catalog() + QStringLiteral("/RQCatalog"), "program");
    // A path to a file inside the catalogue stands for its folder, so the mismatching archive is
    // found and the result is false.
    EXPECT_FALSE(TKVTViewerHelper::CheckSameVersion(Catalog() + QStringLiteral("/RQCatalog")));
}

TEST(TKVTViewerHelper, DigitsOnlyKeepsDecimalDigitsAndReadsNoneAsZero) {
    // Every non-digit is removed, so "12b3-beta" gives "123"; a text with no digit at all gives
    // "0".
    EXPECT_EQ(TKVTViewerHelper::DigitsOnly(QStringLiteral("12b3-beta")), QStringLiteral("123"));
    EXPECT_EQ(TKVTViewerHelper::DigitsOnly(QStringLiteral("rc")), QStringLiteral("0"));
}

TEST_F(TKVTViewerHelperTest, DemoCatalogueIsConsistent) {
    // Skipped when the build has not produced the demo catalogue.
    if (!QFileInfo::exists(QStringLiteral(BL_DEMO_CATALOG_DIR "/version.txt")))
        GTEST_SKIP() << "the demo catalogue is not built";
    EXPECT_TRUE(TKVTViewerHelper::CheckSameVersion(QStringLiteral(BL_DEMO_CATALOG_DIR "/")));
}

}  // namespace
