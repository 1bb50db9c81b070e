/*
 * Exercises TEtkConfigNat, a configuration store that sends each key to one of several attached
 * XML files, through gtest cases. Each case writes files into a TTempEnvironment, attaches them
 * with SetMainConfigFile and SetFileForKey (mostly through TNatFixture), and then checks routing,
 * typed reads and writes, batches, creating and updating the user file, folder resolution and
 * error messages. Many checks reopen a file with a separate TEtkConfigXMLFast or compare raw
 * bytes, so they see what reached disk rather than what the store holds in memory. Table cases use
 * a local Row struct with SCOPED_TRACE so a failure names its row. Cases that need an unwritable
 * folder get one from TReadOnlyFolder and skip when none can be made.
 */
#include "ConfigTestSupport.h"
#include "TestSupport.h"
#include "config/EtkConfig.h"
#include "config/EtkConfigFastDomXml.h"
#include "config/EtkConfigNat.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>
#include <functional>

namespace {

// Wraps Body in the XML declaration and root element that every file here carries. The root's
// Version attribute of 1.1 is what the MakeUserCfg case later finds on a freshly made user file.
QByteArray ProjectFile(const QByteArray& Body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BRENLOW Version=\"1.1\">" + Body + "\r\n</BRENLOW>";
}

// Decodes the message as UTF-8 so that expected German texts with umlauts, such as "Ungültiger
// Dateiname", compare equal.
QString Quoted(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The message of the exception Action raises; empty when it raises none.
QString ErrorOf(const std::function<void()>& Action) {
    // Only std::exception is caught; any other thrown type leaves the helper and fails the test.
    try {
        Action();
    } catch (const std::exception& e) {
        return Quoted(e);
    }
    // An action that unexpectedly succeeds gives an empty string, so comparing it with an expected
    // message fails instead of passing silently.
    return {};
}

// A string read from File by a store of its own (the file must exist: a store creates a missing one).
QString StringIn(const QString& File, const QString& Key) {
    // Checked before SetFileName, because afterwards the file exists either way and the failure
    // would be hidden.
    EXPECT_TRUE(QFile::exists(File)) << File.toStdString();
    TEtkConfigXMLFast store;
    store.SetFileName(File);
    // The "<missing>" default tells an absent key apart from a key that holds an empty string.
    return store.ReadString(Key, QStringLiteral("<missing>"));
}

// Makes a folder read-only for this process. Root may write anything that is merely without write
// permission, so as root a tmpfs is mounted there and remounted read-only once it is filled.
class TReadOnlyFolder {
public:
    // The folder is created first, because mount needs an existing mount point. FMounted is true
    // only when running as root and the mount succeeded; anything written into the folder before
    // this constructor runs is hidden by the tmpfs.
    explicit TReadOnlyFolder(const QString& Folder) : FFolder(Folder) {
        QDir().mkpath(Folder);
        if (::geteuid() == 0)
            FMounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                                   QStringLiteral("-o"), QStringLiteral("size=1m"),
                                                                   QStringLiteral("tmpfs"), Folder}) == 0;
    }
    // Undoes whichever method was used, so that the folder and its files are writable again once
    // the object goes out of scope.
    ~TReadOnlyFolder() {
        if (FMounted)
            QProcess::execute(QStringLiteral("umount"), {FFolder});
        else
            RestorePermissions(FFolder);
    }
    // Copying is deleted because two copies would both unmount the tmpfs or restore the
    // permissions.
    TReadOnlyFolder(const TReadOnlyFolder&) = delete;
    TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;

    // A non-root process relies on file permissions alone; root can only get a read-only folder
    // through the tmpfs, so a failed mount makes the object unusable.
    bool Usable() const { return FMounted || ::geteuid() != 0; }
    // Call once the files are in place.
    bool Seal() {
        // On the tmpfs a read-only remount seals everything at once. Otherwise each file gets
        // owner read only and the folder keeps execute so the files can still be opened by name.
        // In that case the result reflects only the folder's permission change.
        if (FMounted)
            return QProcess::execute(QStringLiteral("mount"),
                                     {QStringLiteral("-o"), QStringLiteral("remount,ro"), FFolder}) == 0;
        for (const QString& name : QDir(FFolder).entryList(QDir::Files))
            QFile::setPermissions(FFolder + QLatin1Char('/') + name, QFile::ReadOwner);
        return QFile::setPermissions(FFolder, QFile::ReadOwner | QFile::ExeOwner);
    }

private:
    // The folder gets owner write back before its files, then every file in it gets owner read and
    // write. It is used only when no tmpfs was mounted.
    static void RestorePermissions(const QString& Folder) {
        QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QString& name : QDir(Folder).entryList(QDir::Files))
            QFile::setPermissions(Folder + QLatin1Char('/') + name, QFile::ReadOwner | QFile::WriteOwner);
    }

    QString FFolder;
    bool FMounted = false;
};

// A catalogue folder with its project file and a user file, both attached as the facade does.
class TNatFixture {
public:
    // The project file is always written and attached. A user file is written and attached under
    // the file key USER only when UserBody is not null, so a fixture built from one argument has
    // the project file alone.
    explicit TNatFixture(const QByteArray& MainBody, const QByteArray& UserBody = {}) {
        WriteBytes(MainFile, ProjectFile(MainBody));
        EXPECT_TRUE(Nat.SetMainConfigFile(MainFile, true));
        // The default {} is a null QByteArray; an explicitly passed empty but non-null body would
        // still create a user file.
        if (!UserBody.isNull()) {
            WriteBytes(UserFile, ProjectFile(UserBody));
            EXPECT_TRUE(Nat.SetFileForKey(QStringLiteral("USER"), UserFile, true));
        }
    }

    // Env is declared first because the file path members below are initialised from it, and
    // members are initialised in declaration order.
    TTempEnvironment Env;
    // Constructing it is enough for the cases to read the store's messages from it, although the
    // store itself receives nullptr.
    TRecordingPresenter Presenter;
    const QString MainFile = Env.FilePath(QStringLiteral("cat/Etk.blk"));
    const QString UserFile = Env.FilePath(QStringLiteral("user/QtrUser.cfg"));
    // Declared last so that the paths already exist when the fixture's constructor body attaches
    // them.
    TEtkConfigNat Nat{nullptr};
};

}  // namespace

// ---- routing ----

TEST(TEtkConfigNat, RoutesEachKeyToTheLongestMatchingFileKey) {
    // The project file holds values under USER and USERX too, each tagged with a leading type
    // letter that reads strip ("smain" reads as "main"). These values show which file answered.
    TNatFixture fixture("<VIEWER><Icon>smain</Icon></VIEWER><USER><ViewerSprache>smain</ViewerSprache></USER>"
                        "<USERX><A>smain</A></USERX>",
                        "<USER><ViewerSprache>suser</ViewerSprache></USER><USERX><A>suser</A></USERX>");
    TEtkConfigNat& nat = fixture.Nat;
    // A later file under the same file key never answers.
    const QString second = fixture.Env.FilePath(QStringLiteral("user/second.cfg"));
    WriteBytes(second, ProjectFile("<USER><ViewerSprache>ssecond</ViewerSprache></USER>"));
    // USER already has UserFile, so the rows below still expect UserFile: the second attachment is
    // accepted but never consulted.
    ASSERT_TRUE(nat.SetFileForKey(QStringLiteral("USER"), second, true));

    struct Row { const char* Name; QString Key; QString Value; QString File; };
    // USERX\A goes to the user file because routing compares the key's text with the file key
    // "USER" as a prefix, not segment by segment. The empty key only reports the project file;
    // ReadString is skipped for it.
    const Row rows[] = {
        {"user key", "USER\\ViewerSprache", "user", fixture.UserFile},
        {"other section", "VIEWER\\Icon", "main", fixture.MainFile},
        {"prefix test, not segments", "USERX\\A", "user", fixture.UserFile},
        {"empty key is the main file", "", "<none>", fixture.MainFile},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(nat.GetFileForKey(row.Key), row.File);
        // The value column of the empty-key row is never compared.
        if (!row.Key.isEmpty()) {
            EXPECT_EQ(nat.ReadString(row.Key, QStringLiteral("<none>")), row.Value);
        }
    }

    // Writes follow the same routing and reach disk at once: no batch is open, and StringIn reads
    // through a store of its own.
    nat.WriteString(QStringLiteral("USER\\Neu"), QStringLiteral("x"));
    nat.WriteString(QStringLiteral("VIEWER\\Neu"), QStringLiteral("y"));
    EXPECT_EQ(StringIn(fixture.UserFile, QStringLiteral("USER\\Neu")), QStringLiteral("x"));
    EXPECT_EQ(StringIn(fixture.MainFile, QStringLiteral("USER\\Neu")), QStringLiteral("<missing>"));
    EXPECT_EQ(StringIn(fixture.MainFile, QStringLiteral("VIEWER\\Neu")), QStringLiteral("y"));
    EXPECT_EQ(StringIn(fixture.UserFile, QStringLiteral("VIEWER\\Neu")), QStringLiteral("<missing>"));
}

TEST(TEtkConfigNat, DisablingNeedsTheExactFileKey) {
    TNatFixture fixture("<USER><ViewerSprache>smain</ViewerSprache></USER>",
                        "<USER><ViewerSprache>suser</ViewerSprache></USER>");
    TEtkConfigNat& nat = fixture.Nat;
    const QString key = QStringLiteral("USER\\ViewerSprache");

    // "US" is a prefix of the routed key but not a registered file key, so nothing is disabled and
    // reads still come from the user file.
    EXPECT_FALSE(nat.DisableFileForKey(QStringLiteral("US"), true));
    EXPECT_EQ(nat.ReadString(key, {}), QStringLiteral("user"));

    // With USER disabled, the longest remaining match is the project file's empty file key, so
    // reads fall back to it.
    EXPECT_TRUE(nat.DisableFileForKey(QStringLiteral("USER"), true));
    EXPECT_EQ(nat.ReadString(key, {}), QStringLiteral("main"));
    EXPECT_EQ(nat.GetFileForKey(key), fixture.MainFile);

    EXPECT_TRUE(nat.DisableFileForKey(QStringLiteral("USER"), false));
    EXPECT_EQ(nat.ReadString(key, {}), QStringLiteral("user"));

    // With every candidate disabled there is no file to work on.
    EXPECT_TRUE(nat.DisableFileForKey(QString(), true));
    EXPECT_EQ(ErrorOf([&] { nat.ReadString(QStringLiteral("VIEWER\\Icon"), {}); }),
              QStringLiteral("Programmfehler: Dem Konfigurationsobjekt wurde noch keine Konfigurationsdatei zugewiesen"));
    EXPECT_EQ(nat.ReadString(key, {}), QStringLiteral("user"));
}

TEST(TEtkConfigNat, RoutedOperationsWithoutAFileRaise) {
    TTempEnvironment env;
    // The store has no project file attached, so every routed operation below has nothing to work
    // on.
    TEtkConfigNat nat(nullptr);
    struct Row { const char* Name; std::function<void()> Action; };
    const Row rows[] = {
        {"ReadString", [&] { nat.ReadString(QStringLiteral("VIEWER\\A"), {}); }},
        {"WriteInteger", [&] { nat.WriteInteger(QStringLiteral("VIEWER\\A"), 1); }},
        {"GetFileForKey", [&] { nat.GetFileForKey(QString()); }},
        {"ReadVersion", [&] { nat.ReadVersion(); }},
        {"relative file name", [&] { nat.ReadFileName(QStringLiteral("VIEWER\\A"), QStringLiteral("x.pdf")); }},
        {"GetNVKUserPath", [&] { nat.GetNVKUserPath(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(ErrorOf(row.Action),
                  QStringLiteral("Programmfehler: Dem Konfigurationsobjekt wurde noch keine Konfigurationsdatei zugewiesen"));
    }
    // Neither query raises without a file. IsConfigReadonly reports false even when a warning
    // would be allowed.
    EXPECT_FALSE(nat.IsValid());
    EXPECT_FALSE(nat.IsConfigReadonly(true, false));
}

TEST(TEtkConfigNat, MainFileNameWithQuestionMarkRaisesAndKeepsTheFiles) {
    TNatFixture fixture("<VIEWER><Icon>smain</Icon></VIEWER>", "<USER><A>suser</A></USER>");
    TEtkConfigNat& nat = fixture.Nat;
    // A '?' in the name is rejected before anything is detached, so the project file and the user
    // file stay attached and keep answering.
    EXPECT_EQ(ErrorOf([&] { nat.SetMainConfigFile(fixture.Env.FilePath(QStringLiteral("cat/E?k.blk")), false); }),
              QStringLiteral("Ungültiger Dateiname übergeben"));
    EXPECT_EQ(nat.GetMainConfigFile(), fixture.MainFile);
    EXPECT_EQ(nat.ReadString(QStringLiteral("VIEWER\\Icon"), {}), QStringLiteral("main"));
    EXPECT_EQ(nat.ReadString(QStringLiteral("USER\\A"), {}), QStringLiteral("user"));
}

TEST(TEtkConfigNat, MainFileReplacesAllFilesAndReportsOneThatCannotBeRead) {
    TNatFixture fixture("<VIEWER><Icon>smain</Icon></VIEWER>", "<USER><A>suser</A></USER>");
    TEtkConfigNat& nat = fixture.Nat;
    const QString broken = fixture.Env.FilePath(QStringLiteral("cat/broken.blk"));
    // Unclosed elements make the file unparsable for the store.
    WriteBytes(broken, "<BRENLOW><VIEWER>");

    // With false as the second argument, a file that cannot be read is reported by the return
    // value. All earlier files are dropped as well, which leaves the store invalid with no project
    // file name.
    EXPECT_FALSE(nat.SetMainConfigFile(broken, false));
    EXPECT_FALSE(nat.IsValid());
    EXPECT_EQ(nat.GetMainConfigFile(), QString());

    ASSERT_TRUE(nat.SetMainConfigFile(fixture.MainFile, false));
    // Attaching a project file again drops the earlier user file too, so USER keys now go to the
    // project file.
    EXPECT_EQ(nat.GetFileForKey(QStringLiteral("USER\\A")), fixture.MainFile);
    // With true as the second argument, the same unreadable file raises Exception instead.
    EXPECT_THROW(nat.SetMainConfigFile(broken, true), Exception);
    EXPECT_FALSE(nat.IsValid());

    ASSERT_TRUE(nat.SetMainConfigFile(fixture.MainFile, false));
    // An empty name gives false even with true, and it likewise leaves the store without a valid
    // file.
    EXPECT_FALSE(nat.SetMainConfigFile(QString(), true));
    EXPECT_FALSE(nat.IsValid());
    // The failed attachments leave the broken file's bytes as they were.
    EXPECT_EQ(ReadBytes(broken), QByteArray("<BRENLOW><VIEWER>"));
}

TEST(TEtkConfigNat, LibraryOnlyOperationsRaise) {
    TEtkConfigNat nat(nullptr);
    // Both setters raise in this executable build, and each message names the function that was
    // called.
    EXPECT_EQ(ErrorOf([&] { nat.SetDllCallBackFunction([](const QString&) {}); }),
              QStringLiteral("Funktion: SetDllCallBackFunction kann in Exe nicht verwendet werden"));
    EXPECT_EQ(ErrorOf([&] { nat.SetDllUTF8Mode(true); }),
              QStringLiteral("Funktion: SetDllUTF8Mode kann in Exe nicht verwendet werden"));
}

TEST(TEtkConfigNat, BatchStartsInAllFilesOrInNone) {
    TNatFixture fixture("<VIEWER><A>s1</A></VIEWER>", "<USER><A>s1</A></USER>");
    TEtkConfigNat& nat = fixture.Nat;
    // Between StartCaching and EndCaching, writes are held in memory for every attached file, so
    // the disk still shows 1 until the batch ends.
    nat.StartCaching();
    nat.WriteString(QStringLiteral("VIEWER\\A"), QStringLiteral("2"));
    nat.WriteString(QStringLiteral("USER\\A"), QStringLiteral("2"));
    EXPECT_EQ(StringIn(fixture.MainFile, QStringLiteral("VIEWER\\A")), QStringLiteral("1"));
    nat.EndCaching();
    EXPECT_EQ(StringIn(fixture.MainFile, QStringLiteral("VIEWER\\A")), QStringLiteral("2"));
    EXPECT_EQ(StringIn(fixture.UserFile, QStringLiteral("USER\\A")), QStringLiteral("2"));

    // The user file breaks behind the store's back: its batch cannot start, and the project file
    // must not stay in a batch that nobody ends.
    WriteBytes(fixture.UserFile, "<BRENLOW><USER>");
    // Starting the batch now raises, because the user file cannot be read.
    EXPECT_THROW(nat.StartCaching(), Exception);
    // This write reaching disk at once shows that the project file was not left in a half-started
    // batch.
    nat.WriteString(QStringLiteral("VIEWER\\A"), QStringLiteral("3"));
    EXPECT_EQ(StringIn(fixture.MainFile, QStringLiteral("VIEWER\\A")), QStringLiteral("3"));
}

// ---- file names, numbers, fonts and rectangles ----

TEST(TEtkConfigNat, FileNamesAreStoredRelativeToTheirFolder) {
    // The rows run in order on one store. Each row sets its root (empty means none) before
    // writing, and every row overwrites the same key.
    TNatFixture fixture("<VIEWER/>", "<USER/>");
    TEtkConfigNat& nat = fixture.Nat;
    const QString cat = fixture.Env.FilePath(QStringLiteral("cat"));
    const QString user = fixture.Env.FilePath(QStringLiteral("user"));
    const QString root = fixture.Env.FilePath(QStringLiteral("root"));
    struct Row { const char* Name; QString Root; QString Key; QString Value; QString Stored; };
    // Without a root, a name below the folder of the file the key is routed to is stored relative
    // to that folder, with backslashes. Other names, including those in a folder whose name merely
    // begins alike and the folder itself, are stored as given. While a root is set, both kinds of
    // key are stored relative to the root, and ReadFileName resolves against it again.
    const Row rows[] = {
        {"below the project file", "", "VIEWER\\Doc", cat + "/data/y.pdf", "data\\y.pdf"},
        // Linux names are case-sensitive: /CAT is another folder, a relative name would read back
        // as a file below /cat.
        {"folder spelled in other case", "", "VIEWER\\Doc", fixture.Env.FilePath("CAT/data/y.pdf"),
         fixture.Env.FilePath("CAT/data/y.pdf")},
        {"elsewhere", "", "VIEWER\\Doc", "/other/z.pdf", "/other/z.pdf"},
        {"folder name only begins alike", "", "VIEWER\\Doc", cat + "alog/x.pdf", cat + "alog/x.pdf"},
        {"the folder itself", "", "VIEWER\\Doc", cat + "/", cat + "/"},
        {"user key, user file's folder", "", "USER\\Doc", user + "/u.txt", "u.txt"},
        {"user key, project folder", "", "USER\\Doc", cat + "/u.txt", cat + "/u.txt"},
        {"root folder", root, "VIEWER\\Doc", root + "/a/b.pdf", "a\\b.pdf"},
        {"root folder with trailing slash", root + "/", "USER\\Doc", root + "/a/b.pdf", "a\\b.pdf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        nat.SetRootDirectoryForWriteFileName(row.Root);
        nat.WriteFileName(row.Key, row.Value);
        EXPECT_EQ(nat.ReadString(row.Key, {}), row.Stored);
        EXPECT_EQ(nat.ReadFileName(row.Key, {}), row.Value);
    }
    // Clears the root so that the reads below resolve against the folders of the routed files.
    nat.SetRootDirectoryForWriteFileName({});

    // A relative name written as a plain string, with backslashes, reads back as a path below the
    // project file's folder, with slashes.
    nat.WriteString(QStringLiteral("VIEWER\\Win"), QStringLiteral("data\\x.pdf"));
    EXPECT_EQ(nat.ReadFileName(QStringLiteral("VIEWER\\Win"), {}), cat + "/data/x.pdf");
    // A relative default is resolved the same way. An empty default stays empty rather than
    // becoming the folder.
    EXPECT_EQ(nat.ReadFileName(QStringLiteral("VIEWER\\Missing"), QStringLiteral("d.pdf")), cat + "/d.pdf");
    EXPECT_EQ(nat.ReadFileName(QStringLiteral("VIEWER\\Missing"), QString()), QString());
    // A name with a drive letter counts as absolute and is returned unchanged.
    EXPECT_EQ(nat.MakeAbsolutePath(QStringLiteral("VIEWER\\Missing"), QStringLiteral("C:\\x.pdf")), QStringLiteral("C:\\x.pdf"));

    // The list variants apply the same rule to each element: a.pdf below the project folder is
    // stored relative, and /other/b.pdf is stored as given.
    nat.WriteFileNames(QStringLiteral("VIEWER\\Docs"), {cat + "/a.pdf", "/other/b.pdf"});
    EXPECT_EQ(nat.ReadStrings(QStringLiteral("VIEWER\\Docs")), QStringList({"a.pdf", "/other/b.pdf"}));
    EXPECT_EQ(nat.ReadFileNames(QStringLiteral("VIEWER\\Docs")), QStringList({cat + "/a.pdf", "/other/b.pdf"}));
}

TEST(TEtkConfigNat, DecimalsReadBothNotationsAndFallBackToTheDefault) {
    // The Comma value has surrounding spaces and a decimal comma but still parses. Int carries the
    // integer tag, and Empty has the string tag with no text.
    TNatFixture fixture("<DATABASE><Dot>s7.4</Dot><Comma>s 7,25 </Comma><Text>sabc</Text><Int>i3</Int><Empty>s</Empty>"
                        "<Att Dot=\"1.5\" Comma=\"2,5\" Text=\"x\"/></DATABASE>");
    TEtkConfigNat& nat = fixture.Nat;
    struct Row { const char* Name; QString Key; double Expected; };
    // Both notations read: "7,25" gives 7.25. Text that is not a number, an integer-tagged value,
    // empty text and a missing key all give the default 9.5.
    const Row rows[] = {
        {"dot", "DATABASE\\Dot", 7.4},        {"comma", "DATABASE\\Comma", 7.25},
        {"no number", "DATABASE\\Text", 9.5}, {"integer value", "DATABASE\\Int", 9.5},
        {"empty text", "DATABASE\\Empty", 9.5}, {"missing", "DATABASE\\None", 9.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_DOUBLE_EQ(nat.ReadFloat(row.Key, 9.5), row.Expected);
    }
    const QString att = QStringLiteral("DATABASE\\Att");
    // Attributes carry no type tag but follow the same rules: "2,5" gives 2.5, and "x" or a
    // missing attribute gives the default.
    EXPECT_DOUBLE_EQ(nat.ReadAttributeFloat(att, QStringLiteral("Dot"), 9.5), 1.5);
    EXPECT_DOUBLE_EQ(nat.ReadAttributeFloat(att, QStringLiteral("Comma"), 9.5), 2.5);
    EXPECT_DOUBLE_EQ(nat.ReadAttributeFloat(att, QStringLiteral("Text"), 9.5), 9.5);
    EXPECT_DOUBLE_EQ(nat.ReadAttributeFloat(att, QStringLiteral("None"), 9.5), 9.5);

    // Writing always uses a dot and the shortest form, so 7.1 is stored as "7.1" and 0.1 as "0.1",
    // not a long binary expansion.
    nat.WriteFloat(QStringLiteral("DATABASE\\Version"), 7.1);
    EXPECT_EQ(nat.ReadString(QStringLiteral("DATABASE\\Version"), {}), QStringLiteral("7.1"));
    nat.WriteAttributeFloat(att, QStringLiteral("New"), 0.1);
    EXPECT_EQ(nat.ReadAttribute(att, QStringLiteral("New")), QStringLiteral("0.1"));
    nat.WriteAttributeInt(att, QStringLiteral("I"), -12);
    // A true bool attribute is stored as "1".
    nat.WriteAttributeBool(att, QStringLiteral("B"), true);
    EXPECT_EQ(nat.ReadAttribute(att, QStringLiteral("I")), QStringLiteral("-12"));
    EXPECT_EQ(nat.ReadAttribute(att, QStringLiteral("B")), QStringLiteral("1"));
}

TEST(TEtkConfigNat, FontsStartFromTheDefaultAndReadEachPartWhereItIsRouted) {
    // The project file stores Size 99 and Style 19 but no CharSet, Color or Pitch.
    TNatFixture fixture("<VIEWER><Font><TFont><Name>sCourier</Name><Size>i99</Size><Style>i19</Style></TFont></Font></VIEWER>");
    TEtkConfigNat& nat = fixture.Nat;
    // A file that claims only the size of that font.
    const QString sizeFile = fixture.Env.FilePath(QStringLiteral("size.cfg"));
    WriteBytes(sizeFile, ProjectFile("<VIEWER><Font><TFont><Size>i12</Size></TFont></Font></VIEWER>"));
    // The longest file key matching VIEWER\Font\TFont\Size now belongs to sizeFile, so only that
    // part of the font is read from there.
    ASSERT_TRUE(nat.SetFileForKey(QStringLiteral("VIEWER\\Font\\TFont\\Size"), sizeFile, true));

    TEtkFontData font;
    // With nullptr, the font starts from the default values, which give CharSet 1, clBlack and
    // Pitch 0 here. Name and Style come from the project file, and Size comes from sizeFile, which
    // is why it is 12 rather than 99.
    nat.ReadFont(QStringLiteral("VIEWER\\Font"), font, nullptr);
    EXPECT_EQ(font.CharSet, 1);
    EXPECT_EQ(font.Color, QStringLiteral("clBlack"));
    EXPECT_EQ(font.Name, QStringLiteral("Courier"));
    EXPECT_EQ(font.Pitch, 0);
    EXPECT_EQ(font.Size, 12);
    // Worked number: 19 is 16 + 2 + 1; the 16 bit is dropped, leaving 3.
    EXPECT_EQ(font.Style, 3);  // bits above strike-out are no style

    TEtkFontData preset;
    preset.CharSet = 0;
    preset.Color = QStringLiteral("clRed");
    preset.Name = QStringLiteral("Tahoma");
    preset.Pitch = 2;
    preset.Size = 10;
    preset.Style = 4;
    // No font is stored under VIEWER\Other, so the preset is taken as a whole, including its Style
    // 4, and font becomes equal to it.
    nat.ReadFont(QStringLiteral("VIEWER\\Other"), font, &preset);
    EXPECT_EQ(font, preset);

    // The fixture has no user file here, so this round trip goes through the project file.
    nat.WriteFont(QStringLiteral("USER\\Font"), preset);
    TEtkFontData read;
    nat.ReadFont(QStringLiteral("USER\\Font"), read, nullptr);
    EXPECT_EQ(read, preset);
}

TEST(TEtkConfigNat, RectanglesGiveTheFirstAndKeepTheCallersWhenNoneIsStored) {
    // Two has Count 1 but two rectangle elements. Broken has a huge Count and a TRect0 with only
    // Left.
    TNatFixture fixture("<VIEWER><Two><Rect Count=\"1\"><TRect0 Left=\"1\" Top=\"2\" Right=\"3\" Bottom=\"4\"/>"
                        "<TRect1 Left=\"5\" Top=\"6\" Right=\"7\" Bottom=\"8\"/></Rect></Two>"
                        "<Broken><Rect Count=\"2000000000\"><TRect0 Left=\"1\"/></Rect></Broken></VIEWER>");
    TEtkConfigNat& nat = fixture.Nat;
    TEtkRect rect{9, 9, 9, 9};
    // Nothing stored leaves the caller's rectangle as it was. The Broken entry leaves it unchanged
    // as well.
    nat.ReadRect(QStringLiteral("VIEWER\\None"), rect);
    EXPECT_EQ(rect, (TEtkRect{9, 9, 9, 9}));
    nat.ReadRect(QStringLiteral("VIEWER\\Broken"), rect);
    EXPECT_EQ(rect, (TEtkRect{9, 9, 9, 9}));
    // Only the first rectangle is read, whatever else follows it.
    nat.ReadRect(QStringLiteral("VIEWER\\Two"), rect);
    EXPECT_EQ(rect, (TEtkRect{1, 2, 3, 4}));

    // Writing replaces the list with a single TRect0, so TRect1 disappears. The negative
    // coordinate reads back unchanged.
    nat.WriteRect(QStringLiteral("VIEWER\\Two"), TEtkRect{-10, 20, 300, 400});
    EXPECT_EQ(nat.ReadKeys(QStringLiteral("VIEWER\\Two\\Rect")), QStringList{QStringLiteral("TRect0")});
    nat.ReadRect(QStringLiteral("VIEWER\\Two"), rect);
    EXPECT_EQ(rect, (TEtkRect{-10, 20, 300, 400}));
}

// ---- read-only test ----

TEST(TEtkConfigNat, ReadOnlyProjectFileWarnsOnlyWhenAsked) {
    TTempEnvironment env;
    TRecordingPresenter presenter;
    const QString writable = env.FilePath(QStringLiteral("rw/Etk.blk"));
    WriteBytes(writable, ProjectFile("<VIEWER/>"));
    TEtkConfigNat nat(nullptr);
    ASSERT_TRUE(nat.SetMainConfigFile(writable, true));
    // A writable project file reports false, and no warning is shown even though warnings are
    // allowed.
    EXPECT_FALSE(nat.IsConfigReadonly(true, true));
    EXPECT_TRUE(presenter.Messages().empty());

    // Built before any file is written into the folder, because a tmpfs mounted there would hide
    // earlier contents.
    TReadOnlyFolder folder(env.FilePath(QStringLiteral("ro")));
    if (!folder.Usable())
        GTEST_SKIP() << "no read-only folder can be made here";
    const QString readOnly = env.FilePath(QStringLiteral("ro/Etk.blk"));
    WriteBytes(readOnly, ProjectFile("<VIEWER/>"));
    // Sealed before the store attaches the file, so the store finds it read-only from the start.
    ASSERT_TRUE(folder.Seal());
    ASSERT_TRUE(nat.SetMainConfigFile(readOnly, true));
    // With false as the first argument the answer is given silently. With true it adds exactly one
    // warning to the presenter.
    EXPECT_TRUE(nat.IsConfigReadonly(false, false));
    EXPECT_TRUE(presenter.Messages().empty());
    EXPECT_TRUE(nat.IsConfigReadonly(true, false));
    ASSERT_EQ(presenter.Messages().size(), 1u);
    EXPECT_EQ(presenter.Messages()[0].Kind, TPresenterKind::pkWarning);
    EXPECT_EQ(presenter.Messages()[0].Text,
              QStringLiteral("Die Projekt-Konfigurationsdatei ist schreibgeschützt!\r\nEs sind keine Änderungen möglich."));
}

// ---- copy and compare ----

TEST(TEtkConfigNat, AssignDataCopiesASubtreeThatIsEqualAfterwards) {
    // The source subtree mixes attributes, integer, list and bool values and a nested key with
    // attributes of its own.
    TNatFixture fixture("<VIEWER><Optic A=\"1\" B=\"2\"><Size>i5</Size><Names>lsa|sb</Names>"
                        "<Deep C=\"3\" D=\"4\"><Flag>bTrue</Flag></Deep></Optic></VIEWER>");
    TEtkConfigNat& source = fixture.Nat;
    const QString targetFile = fixture.Env.FilePath(QStringLiteral("other/Etk.blk"));
    // The target holds a key the source lacks (Stale), Size stored as a string, and Keep outside
    // the copied subtree.
    WriteBytes(targetFile, ProjectFile("<VIEWER><Optic><Stale>sx</Stale><Size>s5</Size></Optic><Keep>sk</Keep></VIEWER>"));
    TEtkConfigNat target(nullptr);
    ASSERT_TRUE(target.SetMainConfigFile(targetFile, true));
    const QString key = QStringLiteral("VIEWER\\Optic");

    EXPECT_FALSE(target.IsEqual(source, key));
    // The subtree is replaced rather than merged: Stale is gone, the keys follow the source's
    // order, and Keep outside the subtree survives.
    target.AssignData(source, key);
    EXPECT_TRUE(target.IsEqual(source, key));
    EXPECT_TRUE(source.IsEqual(target, key));
    EXPECT_EQ(target.ReadKeys(key), QStringList({"Size", "Names", "Deep"}));
    EXPECT_EQ(target.ReadInteger(key + "\\Size", 0), 5);
    EXPECT_EQ(target.ReadStrings(key + "\\Names"), QStringList({"a", "b"}));
    EXPECT_TRUE(target.ReadBool(key + "\\Deep\\Flag", false));
    EXPECT_EQ(target.ReadAllAttributes(key), QStringList({"A|1", "B|2"}));
    EXPECT_EQ(target.ReadString(QStringLiteral("VIEWER\\Keep"), {}), QStringLiteral("k"));
    // Written to the file, not only held in memory.
    TEtkConfigXMLFast check;
    check.SetFileName(targetFile);
    EXPECT_TRUE(check.ReadBool(key + "\\Deep\\Flag", false));

    struct Row { const char* Name; std::function<void()> Change; };
    // Each row first restores equality and then makes one change. Deleting and rewriting an
    // attribute or sub-key moves it to the end, so a change of order alone already makes the
    // subtrees unequal.
    const Row rows[] = {
        {"value text", [&] { target.WriteString(key + "\\Deep\\Flag", QStringLiteral("x")); }},
        {"attribute order", [&] {
             target.DeleteAttribute(key + "\\Deep", QStringLiteral("C"));
             target.WriteAttribute(key + "\\Deep", QStringLiteral("C"), QStringLiteral("3"));
         }},
        {"sub-key order", [&] {
             target.DeleteKey(key + "\\Size");
             target.WriteInteger(key + "\\Size", 5);
         }},
        {"extra sub-key", [&] { target.WriteString(key + "\\Deep\\More", QStringLiteral("m")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        target.AssignData(source, key);
        ASSERT_TRUE(target.IsEqual(source, key));
        row.Change();
        EXPECT_FALSE(target.IsEqual(source, key));
    }
    // Only the value texts count, not their types.
    target.AssignData(source, key);
    // Size now holds the text "5" with the string tag against the source's integer 5, and the
    // subtrees still compare equal.
    target.WriteString(key + "\\Size", QStringLiteral("5"));
    EXPECT_TRUE(target.IsEqual(source, key));

    // The empty key copies the whole tree, so Keep, which the source does not have, is removed
    // from the target.
    target.AssignData(source, QString());
    EXPECT_EQ(target.ReadKeys(QString()), source.ReadKeys(QString()));
    EXPECT_FALSE(target.KeyExists(QStringLiteral("VIEWER\\Keep")));
    EXPECT_TRUE(target.IsEqual(source, QStringLiteral("VIEWER")));
}

// ---- the user file ----

TEST(TEtkConfigNat, MakeUserCfgCreatesTheUserFileFromTheUserSection) {
    // INSTDIR names the catalogue folder under data, and the USER section holds UserSettings
    // besides the keys the user file receives.
    TNatFixture fixture("<INSTALL><INSTDIR>sVendor\\Cat</INSTDIR></INSTALL><USER><ViewerSprache>sDE</ViewerSprache>"
                        "<UserSettings><X>s1</X></UserSettings><Preis aktwkz=\"EUR\"><allwkz>lsEUR|sUSD</allwkz></Preis>"
                        "</USER>");
    TEtkConfigNat& nat = fixture.Nat;
    const QString folder = fixture.Env.FilePath(QStringLiteral("data/Vendor/Cat"));
    const QString userFile = folder + QStringLiteral("/QtrUser.cfg");

    // With false, the path is returned and the folder is created, but no file is written and the
    // file is not flagged as new.
    EXPECT_EQ(nat.MakeUserCfg(fixture.MainFile, false), userFile);
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_FALSE(QFile::exists(userFile));
    EXPECT_FALSE(nat.IsNewUserCfg());

    EXPECT_EQ(nat.MakeUserCfg(fixture.MainFile, true), userFile);
    EXPECT_TRUE(nat.IsNewUserCfg());
    {
        TEtkConfigXMLFast user;
        user.SetFileName(userFile);
        // The made file holds only the USER section, and in it only ViewerSprache and Preis with
        // its attribute and list. UserSettings is not copied.
        EXPECT_EQ(user.ReadKeys(QString()), QStringList{QStringLiteral("USER")});
        EXPECT_EQ(user.ReadKeys(QStringLiteral("USER")), QStringList({"ViewerSprache", "Preis"}));
        EXPECT_EQ(user.ReadString(QStringLiteral("USER\\ViewerSprache"), {}), QStringLiteral("DE"));
        EXPECT_EQ(user.ReadAttribute(QStringLiteral("USER\\Preis"), QStringLiteral("aktwkz")), QStringLiteral("EUR"));
        EXPECT_EQ(user.ReadStrings(QStringLiteral("USER\\Preis\\allwkz")), QStringList({"EUR", "USD"}));
        EXPECT_EQ(user.ReadAttribute(QString(), QStringLiteral("Version")), QStringLiteral("1.1"));
    }

    // An existing user file is never made again.
    const QByteArray made = ReadBytes(userFile);
    // The existing file stays byte for byte, and the new flag is cleared again.
    EXPECT_EQ(nat.MakeUserCfg(fixture.MainFile, true), userFile);
    EXPECT_FALSE(nat.IsNewUserCfg());
    EXPECT_EQ(ReadBytes(userFile), made);

    // Nor is a project file that does not exist created on the way.
    QFile::remove(userFile);
    const QString missing = fixture.Env.FilePath(QStringLiteral("cat/missing.blk"));
    // The project file does not exist, so no user file is made from it and the new flag stays
    // false.
    nat.MakeUserCfg(missing, true);
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(nat.IsNewUserCfg());
}

TEST(TEtkConfigNat, CompareAndUpdateUserCfgAddsWhatIsMissingAndKeepsTheUsersValues) {
    TNatFixture fixture("<USER><ViewerSprache>sDE</ViewerSprache><Preis><aktwkz>sEUR</aktwkz></Preis>"
                        "<Bestellung><Mode>i1</Mode><Neu>sN</Neu></Bestellung></USER>");
    TEtkConfigNat& nat = fixture.Nat;
    const QString userFile = fixture.Env.FilePath(QStringLiteral("data/Brenlow/QtrUser.cfg"));

    // Without INSTDIR the user file lives in the default folder under data. When no user file
    // exists there, nothing is compared and nothing is created.
    EXPECT_FALSE(nat.CompareAndUpdateUserCfg(fixture.MainFile));
    EXPECT_FALSE(QFile::exists(userFile));

    // This user file lacks Preis and Bestellung\Neu, and its ViewerSprache and Mode differ from
    // the project file's.
    WriteBytes(userFile, ProjectFile("<USER><ViewerSprache>sEN</ViewerSprache><Bestellung><Mode>i5</Mode></Bestellung></USER>"));
    ASSERT_TRUE(nat.SetFileForKey(QStringLiteral("USER"), userFile, true));
    // True reports that keys were added: the missing ones get the project file's values while EN
    // and 5 stay. The attached store sees the result without being attached again.
    EXPECT_TRUE(nat.CompareAndUpdateUserCfg(fixture.MainFile));
    // The attached user file has been read again.
    EXPECT_EQ(nat.ReadString(QStringLiteral("USER\\Preis\\aktwkz"), {}), QStringLiteral("EUR"));
    EXPECT_EQ(nat.ReadString(QStringLiteral("USER\\Bestellung\\Neu"), {}), QStringLiteral("N"));
    EXPECT_EQ(nat.ReadString(QStringLiteral("USER\\ViewerSprache"), {}), QStringLiteral("EN"));
    EXPECT_EQ(nat.ReadInteger(QStringLiteral("USER\\Bestellung\\Mode"), 0), 5);
    EXPECT_EQ(StringIn(userFile, QStringLiteral("USER\\Preis\\aktwkz")), QStringLiteral("EUR"));

    const QByteArray updated = ReadBytes(userFile);
    // Nothing is missing any more, so the call reports false and leaves the file's bytes as they
    // were.
    EXPECT_FALSE(nat.CompareAndUpdateUserCfg(fixture.MainFile));
    EXPECT_EQ(ReadBytes(userFile), updated);
}

// The user file is filled from the attached project file's tree rather than a second one, but always
// from the file as it is on disk: changed by another program since it was attached, or with a batch
// of unsaved changes open on the attached store.
TEST(TEtkConfigNat, UserFileOperationsCopyTheProjectFileAsItIsOnDisk) {
    struct TRow {
        const char* Name;
        bool BatchOpen;
    };
    // Both rows make the stored store differ from the disk: one by rewriting the file behind it,
    // the other by holding unsaved writes in an open batch.
    for (const TRow& row : {TRow{"changed on disk", false}, TRow{"batch open", true}}) {
        SCOPED_TRACE(row.Name);
        TNatFixture fixture("<USER><Preis><aktwkz>sEUR</aktwkz></Preis></USER>");
        TEtkConfigNat& nat = fixture.Nat;
        const QString userFile = fixture.Env.FilePath(QStringLiteral("data/Brenlow/QtrUser.cfg"));
        if (row.BatchOpen) {
            nat.StartCaching();
            nat.WriteString(QStringLiteral("USER\\Preis\\aktwkz"), QStringLiteral("CHF"));
            nat.WriteString(QStringLiteral("USER\\Neu"), QStringLiteral("unsaved"));
        } else {
            // Another program writes the project file after it was attached.
            WriteBytes(fixture.MainFile, ProjectFile("<USER><Preis><aktwkz>sUSD</aktwkz></Preis><Neu>sN</Neu></USER>"));
        }
        // In the batch row the disk still holds EUR, so CHF and Neu must not appear in the user
        // file. In the other row the disk already holds USD and N.
        const QString price = row.BatchOpen ? QStringLiteral("EUR") : QStringLiteral("USD");

        EXPECT_EQ(nat.MakeUserCfg(fixture.MainFile, true), userFile);
        EXPECT_EQ(StringIn(userFile, QStringLiteral("USER\\Preis\\aktwkz")), price);
        EXPECT_EQ(StringIn(userFile, QStringLiteral("USER\\Neu")), row.BatchOpen ? QStringLiteral("<missing>") : QStringLiteral("N"));

        // A key the project file gained after the user file was made reaches it.
        WriteBytes(userFile, ProjectFile("<USER><Preis><aktwkz>sGBP</aktwkz></Preis></USER>"));
        WriteBytes(fixture.MainFile, ProjectFile("<USER><Preis><aktwkz>sUSD</aktwkz></Preis><Spaeter>sS</Spaeter></USER>"));
        // The missing Spaeter is added from the disk version, while the user's GBP is kept.
        EXPECT_TRUE(nat.CompareAndUpdateUserCfg(fixture.MainFile));
        EXPECT_EQ(StringIn(userFile, QStringLiteral("USER\\Spaeter")), QStringLiteral("S"));
        EXPECT_EQ(StringIn(userFile, QStringLiteral("USER\\Preis\\aktwkz")), QStringLiteral("GBP"));
        // Ends the batch this row opened, so the fixture is not torn down in the middle of one.
        if (row.BatchOpen)
            nat.EndCaching();
    }
}

TEST(TEtkConfigNat, UpdateUserCfgReplacesTheCatalogueSubtrees) {
    // The project file and the user file both hold the subtrees the update replaces, with
    // differing contents. Only the user file has the extra Old, Adr2 and Update\Other keys, Preis,
    // and its own ViewerSprache.
    TNatFixture fixture("<USER><DeleteLocal><A>sM</A></DeleteLocal><Bestellung><Mode>i1</Mode></Bestellung>"
                        "<BestellAdressen><Adr1>sMain</Adr1></BestellAdressen><Update><Download><Url>sM</Url></Download>"
                        "</Update><ShowItemsOnImage>bTrue</ShowItemsOnImage><ViewerSprache>sDE</ViewerSprache></USER>");
    TEtkConfigNat& nat = fixture.Nat;
    const QString userFile = fixture.Env.FilePath(QStringLiteral("data/Brenlow/QtrUser.cfg"));
    WriteBytes(userFile, ProjectFile("<USER><DeleteLocal><A>sU</A><Old>sO</Old></DeleteLocal><Bestellung><Mode>i5</Mode>"
                                     "</Bestellung><BestellAdressen><Adr1>sUser</Adr1><Adr2>sU2</Adr2></BestellAdressen>"
                                     "<Update><Download><Url>sU</Url></Download><Other>sKeep</Other></Update>"
                                     "<ShowItemsOnImage>bFalse</ShowItemsOnImage><Preis><aktwkz>sUSD</aktwkz></Preis>"
                                     "<ViewerSprache>sEN</ViewerSprache></USER>"));
    ASSERT_TRUE(nat.SetFileForKey(QStringLiteral("USER"), userFile, true));

    // The replaced subtrees are copied whole from the project file: Old and Adr2 vanish, and Mode,
    // Url and ShowItemsOnImage take the project file's values. The call returns the user file's
    // path.
    EXPECT_EQ(nat.UpdateUserCfg(), userFile);
    EXPECT_EQ(nat.ReadKeys(QStringLiteral("USER\\DeleteLocal")), QStringList{QStringLiteral("A")});
    EXPECT_EQ(nat.ReadString(QStringLiteral("USER\\DeleteLocal\\A"), {}), QStringLiteral("M"));
    EXPECT_EQ(nat.ReadInteger(QStringLiteral("USER\\Bestellung\\Mode"), 0), 1);
    EXPECT_EQ(nat.ReadKeys(QStringLiteral("USER\\BestellAdressen")), QStringList{QStringLiteral("Adr1")});
    EXPECT_EQ(nat.ReadString(QStringLiteral("USER\\Update\\Download\\Url"), {}), QStringLiteral("M"));
    EXPECT_TRUE(nat.ReadBool(QStringLiteral("USER\\ShowItemsOnImage"), false));
    // Neither the sibling of a replaced subtree, nor a subtree the project file lacks, nor any
    // other user setting is touched.
    EXPECT_EQ(nat.ReadString(QStringLiteral("USER\\Update\\Other"), {}), QStringLiteral("Keep"));
    EXPECT_EQ(nat.ReadString(QStringLiteral("USER\\Preis\\aktwkz"), {}), QStringLiteral("USD"));
    EXPECT_EQ(nat.ReadString(QStringLiteral("USER\\ViewerSprache"), {}), QStringLiteral("EN"));
    EXPECT_EQ(StringIn(userFile, QStringLiteral("USER\\DeleteLocal\\A")), QStringLiteral("M"));
    // After the update this query reports true.
    EXPECT_TRUE(nat.UpdateUserOrderAddresses());
}

TEST(TEtkConfigNat, SeriesNumberFiltersCopyValuesOnlyOfHiddenFilters) {
    TTempEnvironment env;
    const QString mainFile = env.FilePath(QStringLiteral("Etk.blk"));
    const QString userFile = env.FilePath(QStringLiteral("QtrUser.cfg"));
    // Count 2 limits the copy to Filter0 and Filter1, so Filter2 is skipped although it is hidden.
    // Filter0 is hidden in the project file; Filter1 is not.
    WriteBytes(mainFile, ProjectFile(
        "<DATABASE><SNRFilter Count=\"2\"/></DATABASE><USER><SNRFilter>"
        "<Filter0><FilterHidden>bTrue</FilterHidden><FilterAktiv>bTrue</FilterAktiv><FilterValue>lsA</FilterValue>"
        "<FilterPreValues>lsP0</FilterPreValues><FilterLookupValues>lsL0|sL1</FilterLookupValues></Filter0>"
        "<Filter1><FilterAktiv>bTrue</FilterAktiv><FilterValue>lsB</FilterValue><FilterPreValues>lsP1</FilterPreValues>"
        "</Filter1><Filter2><FilterHidden>bTrue</FilterHidden></Filter2></SNRFilter></USER>"));
    // The user's Filter1 claims to be hidden and holds a lookup list that the project file does
    // not have.
    WriteBytes(userFile, ProjectFile("<USER><SNRFilter><Filter1><FilterHidden>bTrue</FilterHidden>"
                                     "<FilterLookupValues>lsOld</FilterLookupValues></Filter1></SNRFilter></USER>"));
    TEtkConfigXMLFast main;
    main.SetFileName(mainFile);
    TEtkConfigXMLFast user;
    user.SetFileName(userFile);
    // Works on two plain stores, and its writes reach the user file on disk, as the fresh store
    // below shows.
    TEtkConfigNat::CopySnrFilters(main, user);

    TEtkConfigXMLFast check;
    check.SetFileName(userFile);
    const QString f0 = QStringLiteral("USER\\SNRFilter\\Filter0");
    const QString f1 = QStringLiteral("USER\\SNRFilter\\Filter1");
    // For a hidden filter, every value is copied, in the project file's order.
    EXPECT_EQ(check.ReadKeys(f0),
              QStringList({"FilterHidden", "FilterAktiv", "FilterValue", "FilterPreValues", "FilterLookupValues"}));
    EXPECT_TRUE(check.ReadBool(f0 + "\\FilterHidden", false));
    EXPECT_TRUE(check.ReadBool(f0 + "\\FilterAktiv", false));
    EXPECT_EQ(check.ReadStrings(f0 + "\\FilterValue"), QStringList{"A"});
    EXPECT_EQ(check.ReadStrings(f0 + "\\FilterLookupValues"), QStringList({"L0", "L1"}));
    // For a filter that is not hidden, only FilterHidden, FilterPreValues and FilterLookupValues
    // are written. Keys the user file already had keep their place, new ones are appended, and
    // values the project file lacks become false or an empty list.
    EXPECT_EQ(check.ReadKeys(f1), QStringList({"FilterHidden", "FilterLookupValues", "FilterPreValues"}));
    EXPECT_FALSE(check.ReadBool(f1 + "\\FilterHidden", true));  // missing in the project file
    EXPECT_EQ(check.ReadStrings(f1 + "\\FilterPreValues"), QStringList{"P1"});
    EXPECT_EQ(check.ReadStrings(f1 + "\\FilterLookupValues"), QStringList());
    EXPECT_FALSE(check.KeyExists(QStringLiteral("USER\\SNRFilter\\Filter2")));
}

TEST(TEtkConfigNat, CorruptUserFileIsNeitherReplacedNorEmptied) {
    TNatFixture fixture("<USER><ViewerSprache>sDE</ViewerSprache><Preis><aktwkz>sEUR</aktwkz></Preis></USER>");
    TEtkConfigNat& nat = fixture.Nat;
    const QString userFile = fixture.Env.FilePath(QStringLiteral("data/Brenlow/QtrUser.cfg"));
    // ProjectFile closes only the root, so USER is left unclosed and the file cannot be parsed.
    const QByteArray corrupt = ProjectFile("<USER><ViewerSprache>sEN</ViewerSprache>");
    WriteBytes(userFile, corrupt);

    // The existing file, though broken, is not replaced: the path is returned and nothing counts
    // as new.
    EXPECT_EQ(nat.MakeUserCfg(fixture.MainFile, true), userFile);
    EXPECT_FALSE(nat.IsNewUserCfg());
    // Attaching fails, so no file is registered under USER and USER keys keep going to the project
    // file.
    EXPECT_FALSE(nat.SetFileForKey(QStringLiteral("USER"), userFile, false));
    // Both updating operations raise instead of overwriting or emptying the file. Its bytes stay
    // as they were, and the presenter has an error naming the file.
    EXPECT_THROW(nat.CompareAndUpdateUserCfg(fixture.MainFile), Exception);
    EXPECT_THROW(nat.UpdateUserCfg(), Exception);
    EXPECT_EQ(ReadBytes(userFile), corrupt);
    ASSERT_FALSE(fixture.Presenter.Messages().empty());
    EXPECT_EQ(fixture.Presenter.Messages()[0].Text, QStringLiteral("Fehler in Datei: QtrUser.cfg"));
    // The user's keys still go nowhere else than to the project file, which is unchanged.
    EXPECT_EQ(nat.ReadString(QStringLiteral("USER\\ViewerSprache"), {}), QStringLiteral("DE"));
}

TEST(TEtkConfigNat, ReadOnlyUserFileIsLeftAsItIs) {
    TNatFixture fixture("<DATABASE><SNRFilter Count=\"1\"/></DATABASE><USER><ViewerSprache>sDE</ViewerSprache>"
                        "<Preis><aktwkz>sEUR</aktwkz></Preis><Bestellung><Mode>i1</Mode></Bestellung></USER>");
    TEtkConfigNat& nat = fixture.Nat;
    // This is the default user folder. It is built before the file is written because a tmpfs
    // mounted over it would hide earlier contents.
    TReadOnlyFolder folder(fixture.Env.FilePath(QStringLiteral("data/Brenlow")));
    if (!folder.Usable())
        GTEST_SKIP() << "no read-only folder can be made here";
    const QString userFile = fixture.Env.FilePath(QStringLiteral("data/Brenlow/QtrUser.cfg"));
    const QByteArray bytes =
        ProjectFile("<USER><ViewerSprache>sEN</ViewerSprache><Bestellung><Mode>i5</Mode></Bestellung></USER>");
    WriteBytes(userFile, bytes);
    ASSERT_TRUE(folder.Seal());
    // A read-only file can still be attached and read.
    ASSERT_TRUE(nat.SetFileForKey(QStringLiteral("USER"), userFile, true));

    // No operation writes to the read-only file. It is not flagged as new, nothing is reported as
    // added, and UpdateUserCfg still returns the path.
    EXPECT_EQ(nat.MakeUserCfg(fixture.MainFile, true), userFile);
    EXPECT_FALSE(nat.IsNewUserCfg());
    EXPECT_FALSE(nat.CompareAndUpdateUserCfg(fixture.MainFile));
    EXPECT_EQ(nat.UpdateUserCfg(), userFile);
    EXPECT_EQ(ReadBytes(userFile), bytes);
    // The store keeps serving the user's values, and Preis from the project file is not added to
    // the routed user file.
    EXPECT_EQ(nat.ReadInteger(QStringLiteral("USER\\Bestellung\\Mode"), 0), 5);
    EXPECT_FALSE(nat.KeyExists(QStringLiteral("USER\\Preis")));
}

// ---- folders ----

TEST(TEtkConfigNat, CatalogueUserFolderFollowsTheInstallFolderName) {
    TNatFixture fixture("<VIEWER/>");
    TEtkConfigNat& nat = fixture.Nat;
    const QString data = fixture.Env.FilePath(QStringLiteral("data"));
    struct Row { const char* Name; const char* InstDir; QString Expected; };
    // The rows run in order on one store. The first row deletes INSTDIR to get the default folder.
    // Known folder variables and a drive prefix are dropped, with any case and with or without a
    // following backslash. Doubled and trailing backslashes collapse, an unknown variable stays as
    // a folder name, and a variable alone leaves just the data folder.
    const Row rows[] = {
        {"default", nullptr, data + "/Brenlow"},
        {"program files variable", "%ProgramFiles%\\Vendor\\Cat", data + "/Vendor/Cat"},
        {"drive", "C:\\Cat", data + "/Cat"},
        {"doubled and trailing backslashes", "%APPDATA%\\\\Vendor\\\\Cat\\", data + "/Vendor/Cat"},
        {"variable in other case, no backslash after it", "%localAppData%Vendor", data + "/Vendor"},
        {"only a variable", "%PROGRAMDATA%", data},
        {"unknown variable stays", "%TEMP%\\Cat", data + "/%TEMP%/Cat"},
        {"plain name", "Cat", data + "/Cat"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        if (row.InstDir)
            nat.WriteString(QStringLiteral("INSTALL\\INSTDIR"), QString::fromUtf8(row.InstDir));
        else
            nat.DeleteKey(QStringLiteral("INSTALL\\INSTDIR"));
        EXPECT_EQ(nat.GetNVKUserPath(), row.Expected);
    }
    // MyDocuments switches the base folder to documents, while the INSTDIR "Cat" left by the last
    // row still names the subfolder.
    nat.WriteString(QStringLiteral("VIEWER\\LOCALFILESLOCATIONTYPE"), QStringLiteral("MyDocuments"));
    EXPECT_EQ(nat.GetNVKUserPath(), fixture.Env.FilePath(QStringLiteral("documents/Cat")));
}

TEST(TEtkConfigNat, LocationTypeNeedsTheExactText) {
    TNatFixture fixture("<VIEWER/>");
    TEtkConfigNat& nat = fixture.Nat;
    const QString data = fixture.Env.FilePath(QStringLiteral("data"));
    const QString documents = fixture.Env.FilePath(QStringLiteral("documents"));
    struct Row { const char* Value; TLocalFilesLocationType Type; QString UserPath; };
    // Only the exact text MyDocuments selects the documents folder. Other case, other words and a
    // missing key all give lfAppData. The missing row must come first because later rows leave
    // their value in place. GetUserPath is the base folder without a catalogue subfolder.
    const Row rows[] = {
        {nullptr, TLocalFilesLocationType::lfAppData, data},
        {"APPDATA", TLocalFilesLocationType::lfAppData, data},
        {"MyDocuments", TLocalFilesLocationType::lfMyDocuments, documents},
        {"mydocuments", TLocalFilesLocationType::lfAppData, data},
        {"Desktop", TLocalFilesLocationType::lfAppData, data},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Value ? row.Value : "missing");
        if (row.Value)
            nat.WriteString(QStringLiteral("VIEWER\\LOCALFILESLOCATIONTYPE"), QString::fromUtf8(row.Value));
        EXPECT_EQ(nat.GetUsePersonalFromRegistry(), row.Type);
        EXPECT_EQ(nat.GetUserPath(), row.UserPath);
    }
}

TEST(TEtkConfigNat, PersonalFolderOfTheRegistryCountsOnlyForEtkExe) {
    TNatFixture fixture("<INSTALL><INSTDIR>sVendor</INSTDIR></INSTALL>");
    const QString personal = fixture.Env.FilePath(QStringLiteral("personal"));
    const QString data = fixture.Env.FilePath(QStringLiteral("data"));
    Platform::TRegistry registry;
    // The registry key is opened with creation allowed, so the value exists even on a fresh
    // registry.
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("SOFTWARE\\Brenlow\\Viewer\\BLPersonalDir"), true));
    ASSERT_TRUE(registry.WriteString(QStringLiteral("PersonalDir"), personal));
    // The registry folder is ignored for this test program, so the data folder is used.
    EXPECT_EQ(fixture.Nat.GetUserPath(), data);  // this test program is no Etk.exe

    struct Row { const char* Program; QString Expected; };
    // The program's name decides the result: the upper-case spelling counts, but a name without
    // the extension does not, nor does another program.
    const Row rows[] = {{"Etk.exe", personal}, {"ETK.EXE", personal}, {"Etk", data}, {"RQCatalog", data}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Program);
        const QString program = fixture.Env.FilePath(QStringLiteral("bin/") + QString::fromUtf8(row.Program));
        QDir().mkpath(fixture.Env.FilePath(QStringLiteral("bin")));
        // Removed first because QFile::copy does not overwrite an existing file.
        QFile::remove(program);
        ASSERT_TRUE(QFile::copy(HelperPath(QStringLiteral("natpaths")), program));
        // The copy needs the owner execute bit to be started.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess process;
        process.start(program, {fixture.MainFile});
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // The helper prints the user path, then the catalogue user path, which adds the INSTDIR
        // "Vendor".
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                  QStringList({row.Expected, row.Expected + "/Vendor"}));
    }
}

// ---- plug-in names and texts ----

TEST(TEtkConfigNat, PluginNamesAreAppendedAsCounted) {
    struct Row { const char* Name; QByteArray Body; int Count; QStringList Names; };
    // The Count attribute decides how many entries are read, starting with Plug1. With Count 2,
    // Plug3 is ignored. A counted entry without PluginName appends an empty name. A missing or
    // non-numeric Count gives 0 and appends nothing. Names are appended after the caller's
    // existing "x".
    const Row rows[] = {
        {"two", "<Security><Plugin Count=\"2\"><Plug1><PluginName>sa.jar</PluginName></Plug1><Plug2><PluginName>"
                "sb.jar</PluginName></Plug2><Plug3><PluginName>sc.jar</PluginName></Plug3></Plugin></Security>",
         2, {"x", "a.jar", "b.jar"}},
        {"name missing", "<Security><Plugin Count=\"1\"/></Security>", 1, {"x", ""}},
        {"no count", "<Security><Plugin><Plug1><PluginName>sa.jar</PluginName></Plug1></Plugin></Security>", 0, {"x"}},
        {"count not a number", "<Security><Plugin Count=\"zwei\"/></Security>", 0, {"x"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TNatFixture fixture(row.Body);
        EXPECT_EQ(fixture.Nat.GetPluginSecCount(), row.Count);
        QStringList names{"x"};
        fixture.Nat.ReadPluginSecNames(names);
        EXPECT_EQ(names, row.Names);
    }
}

TEST(TEtkConfigNat, ExtractTexteAppendsTheMainFilesTexts) {
    // Only elements with BLSP="ML" are texts. The user file's G2 text is attached but must not
    // appear, because only the project file's texts are extracted.
    TNatFixture fixture("<VIEWER><ProgName BLSP=\"ML\" GUID=\"G1\"><DE>sHallo</DE><EN>sHello</EN></ProgName></VIEWER>",
                        "<USER><Text BLSP=\"ML\" GUID=\"G2\"><DE>sNein</DE></Text></USER>");
    QStringList lines{"x"};
    const QStringList languages{"DE", "EN"};
    // Each line is key, colon and GUID, then the language and the text, separated by tabs,
    // appended after the caller's lines in the order of the language list.
    fixture.Nat.ExtractTexte(lines, &languages);
    EXPECT_EQ(lines, QStringList({"x", "VIEWER\\ProgName:G1\tDE\tHallo", "VIEWER\\ProgName:G1\tEN\tHello"}));

    QStringList all;
    // With nullptr, every language code from GetAllSprachKrz gets a line in that order, with empty
    // text where the element has no value for it.
    fixture.Nat.ExtractTexte(all, nullptr);
    QStringList expected;
    for (const QString& code : TEtkConfig::GetAllSprachKrz())
        expected << QStringLiteral("VIEWER\\ProgName:G1\t") + code + QLatin1Char('\t') +
                        (code == "DE" ? "Hallo" : code == "EN" ? "Hello" : "");
    EXPECT_EQ(all, expected);
}
