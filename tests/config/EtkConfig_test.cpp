/*
 * Exercises the project configuration object against real files in a temporary environment: each
 * test writes a project file, opens it through the fixture, then checks results both through the
 * object and through a separate fast XML store reading the file on disk. Values are stored as text
 * behind a type letter that reads strip, so a stored "sFR" reads as "FR" and "i1024" as 1024. Keys
 * are backslash paths; some USER keys go to a per-user file, variants live under Variants in the
 * project file, and a lock file sits beside it. Tests expecting user-facing messages create a
 * recording presenter and inspect what it collected.
 */
#include "AsyncTestSupport.h"
#include "ConfigTestSupport.h"
#include "TestSupport.h"
#include "config/EtkConfigExe.h"
#include "config/EtkConfigFastDomXml.h"
#include "errors/EtkTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// Wraps Body in the XML declaration and the root element carrying the format Version, with CRLF
// breaks as in stored files; the default 1.1 is the version that VersionsCheck accepts silently.
QByteArray ProjectFile(const QByteArray& Body, const QByteArray& Version = "1.1") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BRENLOW Version=\"" + Version + "\">" + Body +
           "\r\n</BRENLOW>";
}

// A catalogue folder with its project file in a temporary environment, opened the way the program
// opens it: main file first, then the per-user file.
class TEtkConfigTest : public ::testing::Test {
protected:
    // Overwrites the project file and replaces any previous config object with a fresh one; the
    // user file is set up only after the main file, as the program does.
    void Open(const QByteArray& Body, const QByteArray& Version = "1.1") {
        WriteBytes(FBlk, ProjectFile(Body, Version));
        FConfig = std::make_unique<TEtkConfigExe>();
        ASSERT_TRUE(FConfig->SetMainConfigFile(FBlk, true));
        ASSERT_TRUE(FConfig->InitUserConfigFile(true));
    }
    // What a file holds, read by a store of its own.
    QString StoredRaw(const QString& File, const QString& Key) {
        // A separate store reads straight from disk, so a check sees what was written rather than
        // what the config object holds, and ReadRawText keeps the type letter.
        TEtkConfigXMLFast store;
        store.SetFileName(File);
        return store.ReadRawText(Key);
    }
    // An empty Key addresses the root element, which is how the version attribute is read back.
    QString StoredAttribute(const QString& File, const QString& Key, const QString& Name) {
        TEtkConfigXMLFast store;
        store.SetFileName(File);
        return store.ReadAttribute(Key, Name);
    }

    // Gives each test its own folders; FilePath resolves names inside it, and the per-user file is
    // placed under data there.
    TTempEnvironment FEnvironment;
    // The project file sits in its own folder, so a test can remove that folder without touching
    // the user file or other sources.
    QString FBlk = FEnvironment.FilePath("cat/Etk.blk");
    // Held by pointer so Open can replace the object and a test can destroy it early.
    std::unique_ptr<TEtkConfigExe> FConfig;
};

}  // namespace

TEST_F(TEtkConfigTest, UserKeysLiveInTheUserFileAndTheRestInTheProjectFile) {
    Open("\r\n<USER>\r\n<ViewerSprache>sFR</ViewerSprache>\r\n<UserSettings>sx</UserSettings>\r\n</USER>"
         "\r\n<VIEWER>\r\n<MaxHeapSize>i1024</MaxHeapSize>\r\n</VIEWER>");
    // The environment starts without a user file, so opening creates it and reports it as new.
    const QString userFile = FEnvironment.FilePath("data/Brenlow/QtrUser.cfg");
    EXPECT_EQ(FConfig->GetUserConfigFile(), userFile);
    EXPECT_TRUE(FConfig->IsNewUserCfg());
    EXPECT_EQ(FConfig->ReadInteger(QStringLiteral("VIEWER\\MaxHeapSize"), 0), 1024);
    EXPECT_EQ(FConfig->ReadString(QStringLiteral("USER\\ViewerSprache"), QString()), QStringLiteral("FR"));

    // Each write reaches disk at once: the USER key lands only in the user file, leaving the
    // project's sFR, while the VIEWER key updates the project file.
    FConfig->WriteString(QStringLiteral("USER\\ViewerSprache"), QStringLiteral("EN"));
    FConfig->WriteInteger(QStringLiteral("VIEWER\\MaxHeapSize"), 2048);
    EXPECT_EQ(StoredRaw(userFile, QStringLiteral("USER\\ViewerSprache")), QStringLiteral("sEN"));
    EXPECT_EQ(StoredRaw(FBlk, QStringLiteral("USER\\ViewerSprache")), QStringLiteral("sFR"));
    EXPECT_EQ(StoredRaw(FBlk, QStringLiteral("VIEWER\\MaxHeapSize")), QStringLiteral("i2048"));

    // A second start keeps what the user set.
    TEtkConfigExe second;
    // A second object finds the user file existing, and its EN takes precedence over the project's
    // FR.
    ASSERT_TRUE(second.SetMainConfigFile(FBlk, true));
    ASSERT_TRUE(second.InitUserConfigFile(true));
    EXPECT_FALSE(second.IsNewUserCfg());
    EXPECT_EQ(second.ReadString(QStringLiteral("USER\\ViewerSprache"), QString()), QStringLiteral("EN"));
}

TEST_F(TEtkConfigTest, ReadVariantFallsBackToTheMainTreeUntilTheVariantTakesAKeyOver) {
    Open("\r\n<VIEWER>\r\n<Icon>smain.ico</Icon>\r\n<Other>smain</Other>\r\n</VIEWER>"
         "\r\n<Variants>\r\n<A>\r\n<VIEWER>\r\n<Icon>sa.ico</Icon>\r\n</VIEWER>\r\n</A>\r\n</Variants>");
    // Naming a read variant alone changes nothing: without Valid="true" on Variants\A the main
    // tree still answers, so Icon reads main.ico.
    FConfig->SetMultiConfigNameRead(QStringLiteral("A"));
    EXPECT_EQ(FConfig->ReadString(QStringLiteral("VIEWER\\Icon"), QString()), QStringLiteral("main.ico"));

    // Once A carries Valid="true", every read comes from A, even keys A lacks: Other then yields
    // the caller's default instead of the main value.
    FConfig->WriteAttribute(QStringLiteral("Variants\\A"), QStringLiteral("Valid"), QStringLiteral("true"));
    EXPECT_TRUE(FConfig->IsValidMultiConfigPath(QStringLiteral("VIEWER\\Other"), QStringLiteral("A")));
    EXPECT_EQ(FConfig->ReadString(QStringLiteral("VIEWER\\Icon"), QString()), QStringLiteral("a.ico"));
    EXPECT_EQ(FConfig->ReadString(QStringLiteral("VIEWER\\Other"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    // User keys never come from a variant.
    FConfig->WriteString(QStringLiteral("USER\\ViewerSprache"), QStringLiteral("EN"));
    EXPECT_EQ(FConfig->ReadString(QStringLiteral("USER\\ViewerSprache"), QString()), QStringLiteral("EN"));
    // USER paths cannot be checked against a variant; asking raises the config assertion.
    EXPECT_THROW(FConfig->IsValidMultiConfigPath(QStringLiteral("USER"), QStringLiteral("A")), EEtkConfigAssertion);
}

TEST_F(TEtkConfigTest, WriteVariantMarksWhatItWritesAndLeavesUserSettingsAlone) {
    Open("\r\n<VIEWER>\r\n<X>smain</X>\r\n</VIEWER>\r\n<Variants>\r\n<B/>\r\n</Variants>");
    FConfig->SetMultiConfigNameWrite(QStringLiteral("B"));
    // Writing through variant B stores the value under Variants\B and marks the written leaf
    // Valid="true", leaving the main tree's smain in place.
    FConfig->WriteString(QStringLiteral("VIEWER\\X"), QStringLiteral("b"));
    // ViewerSprache still goes to the user file despite the write variant, whereas DokuSprache is
    // written into the variant like any project key, as the checks below show.
    FConfig->WriteString(QStringLiteral("USER\\ViewerSprache"), QStringLiteral("FR"));
    FConfig->WriteString(QStringLiteral("USER\\DokuSprache"), QStringLiteral("EN"));

    EXPECT_EQ(StoredRaw(FBlk, QStringLiteral("VIEWER\\X")), QStringLiteral("smain"));
    EXPECT_EQ(StoredRaw(FBlk, QStringLiteral("Variants\\B\\VIEWER\\X")), QStringLiteral("sb"));
    EXPECT_EQ(StoredAttribute(FBlk, QStringLiteral("Variants\\B\\VIEWER\\X"), QStringLiteral("Valid")), QStringLiteral("true"));
    EXPECT_EQ(StoredRaw(FConfig->GetUserConfigFile(), QStringLiteral("USER\\ViewerSprache")), QStringLiteral("sFR"));
    EXPECT_EQ(StoredRaw(FBlk, QStringLiteral("Variants\\B\\USER\\DokuSprache")), QStringLiteral("sEN"));

    // Reading through the same variant sees the variant's values; without it the main tree.
    FConfig->SetMultiConfigNameRead(QStringLiteral("B"));
    EXPECT_EQ(FConfig->ReadString(QStringLiteral("VIEWER\\X"), QString()), QStringLiteral("b"));
    FConfig->SetMultiConfigNameRead(QString());
    EXPECT_EQ(FConfig->ReadString(QStringLiteral("VIEWER\\X"), QString()), QStringLiteral("main"));
}

TEST_F(TEtkConfigTest, VariantsAreAddedInheritedCollectedAndDeleted) {
    Open("\r\n<VIEWER>\r\n<L>lsa|sb</L>\r\n</VIEWER>\r\n<Variants>\r\n<A Valid=\"true\">sva\r\n<VIEWER>\r\n"
         "<L Note=\"n\">lsb|sc</L>\r\n</VIEWER>\r\n</A>\r\n</Variants>");
    // C starts empty; B is built from A.
    FConfig->AddMultiConfig(QStringLiteral("C"), QString());
    FConfig->AddMultiConfig(QStringLiteral("B"), QStringLiteral("A"));
    // Names come back in name order here, although C was added before B.
    EXPECT_EQ(FConfig->ReadMultiConfigKeys(), (QStringList{"A", "B", "C"}));
    // The copy takes the inherited variant's value and children, not its own attributes.
    EXPECT_EQ(StoredRaw(FBlk, QStringLiteral("Variants\\B")), QStringLiteral("sva"));
    EXPECT_EQ(StoredRaw(FBlk, QStringLiteral("Variants\\B\\VIEWER\\L")), QStringLiteral("lsb|sc"));
    EXPECT_EQ(StoredAttribute(FBlk, QStringLiteral("Variants\\B\\VIEWER\\L"), QStringLiteral("Note")), QStringLiteral("n"));
    EXPECT_EQ(StoredAttribute(FBlk, QStringLiteral("Variants\\B"), QStringLiteral("Valid")), QString());

    // Lists from the main tree and every variant are merged without repeats: a,b from main plus
    // b,c from A and B give a,b,c; afterwards no read variant is left set.
    EXPECT_EQ(FConfig->GetStringsMultiConfig(QStringLiteral("VIEWER\\L")), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(FConfig->MultiConfigNameRead().isEmpty());

    // Removes the key from each variant but keeps the main tree's copy.
    FConfig->DeleteKeyInVariants(QStringLiteral("VIEWER\\L"));
    EXPECT_FALSE(FConfig->KeyExists(QStringLiteral("Variants\\A\\VIEWER\\L")));
    EXPECT_FALSE(FConfig->KeyExists(QStringLiteral("Variants\\B\\VIEWER\\L")));
    EXPECT_TRUE(FConfig->KeyExists(QStringLiteral("VIEWER\\L")));
    FConfig->DeleteMultiConfig(QStringLiteral("C"));
    EXPECT_EQ(FConfig->ReadMultiConfigKeys(), (QStringList{"A", "B"}));
}

// The batches of AssignData and AddMultiConfig were closed by a scope guard, whose destructor may
// not throw: an end of the batch that could not write the file ended the process.
TEST_F(TEtkConfigTest, AFailingEndOfABatchReachesTheCallerAsAnException) {
    // The source lives in another folder, so it survives the removal of the project folder.
    const QString sourceFile = FEnvironment.FilePath("source/Etk.blk");
    WriteBytes(sourceFile, ProjectFile("\r\n<VIEWER>\r\n<X>s1</X>\r\n</VIEWER>"));
    TEtkConfigExe source;
    ASSERT_TRUE(source.SetMainConfigFile(sourceFile, true));
    // Each row runs one batch against a freshly opened object.
    struct Row { const char* Name; std::function<void(TEtkConfigExe&)> Batch; };
    const Row rows[] = {
        {"AssignData", [&](TEtkConfigExe& Config) { Config.AssignData(source, QStringLiteral("VIEWER")); }},
        {"AddMultiConfig", [](TEtkConfigExe& Config) { Config.AddMultiConfig(QStringLiteral("B"), QStringLiteral("A")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // The previous row removed and recreated the folder, so Open writes the project file anew.
        Open("\r\n<VIEWER/>\r\n<Variants>\r\n<A>\r\n<VIEWER>\r\n<L>lsa</L>\r\n</VIEWER>\r\n</A>\r\n</Variants>");
        // The project's folder goes away inside the batch's life, so its one write fails.
        ASSERT_TRUE(QDir(QFileInfo(FBlk).path()).removeRecursively());
        // The batch's single write fails at its end and arrives as EFOpenError here.
        EXPECT_THROW(row.Batch(*FConfig), EFOpenError);
        // The object is destroyed while the folder is still gone; the folder is then recreated for
        // the next row's Open.
        FConfig.reset();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(FBlk).path()));
    }
}

TEST_F(TEtkConfigTest, EmptyMarkedBranchesOfAVariantArePruned) {
    // E is marked and holds only the marked, empty F; G is marked but H holds a value; U is
    // unmarked.
    Open("\r\n<Variants>\r\n<A Valid=\"true\">\r\n<E Valid=\"true\">\r\n<F Valid=\"true\"/>\r\n</E>"
         "\r\n<G Valid=\"true\">\r\n<H>s1</H>\r\n</G>\r\n<U/>\r\n</A>\r\n</Variants>");
    FConfig->SetMultiConfigNameWrite(QStringLiteral("A"));
    // E goes with its empty child, G stays because H has a value, and U stays because it is not
    // marked.
    FConfig->DeleteEmptySubKeys(QStringLiteral("Variants\\A"));
    EXPECT_EQ(FConfig->ReadKeys(QStringLiteral("Variants\\A")), (QStringList{"G", "U"}));
    // Pruning leaves the write variant as it was.
    EXPECT_EQ(FConfig->MultiConfigNameWrite(), QStringLiteral("A"));
}

TEST_F(TEtkConfigTest, SubtreesCompareByValueAttributesAndChildrenInAnyOrder) {
    Open("\r\n<P>\r\n<X a=\"1\" b=\"2\">s1\r\n<Y>i2</Y>\r\n<Z>i3</Z>\r\n</X>\r\n<Same b=\"2\" a=\"1\">s1\r\n<Z>i3</Z>"
         "\r\n<Y>i2</Y>\r\n</Same>\r\n<Typed a=\"1\" b=\"2\">i1\r\n<Y>i2</Y>\r\n<Z>i3</Z>\r\n</Typed>"
         "\r\n<Deep a=\"1\" b=\"2\">s1\r\n<Y>i2</Y>\r\n<Z>i4</Z>\r\n</Deep>\r\n</P>");
    struct Row { const char* Other; bool Equal; };
    // Same differs only in attribute and child order, so it is equal; Typed differs by the type
    // letter of its own value; Deep differs in one child value.
    for (const Row& row : {Row{"Same", true}, Row{"Typed", false}, Row{"Deep", false}}) {
        SCOPED_TRACE(row.Other);
        EXPECT_EQ(FConfig->ConfigsAreEqual(QStringLiteral("P\\X"), QStringLiteral("P\\") + row.Other), row.Equal);
    }
}

TEST_F(TEtkConfigTest, FailedMainFileKeepsTheLockObjectButDropsTheCaches) {
    Open("\r\n<DATABASE>\r\n<Version>s7.9</Version>\r\n</DATABASE>");
    // The version is stored as a string and read as a double.
    EXPECT_DOUBLE_EQ(FConfig->GetDataBaseVersion(), 7.9);
    const QString cacheNumber = FConfig->GetCacheMagicNumber();
    // The cache number is 32 characters long and is taken before the failed open to show that
    // caches were dropped.
    EXPECT_EQ(cacheNumber.size(), 32);

    // A missing file raises rather than returning false, and the cache number changes.
    EXPECT_THROW(FConfig->SetMainConfigFile(FEnvironment.FilePath("what?.blk"), true), Exception);
    EXPECT_NE(FConfig->GetCacheMagicNumber(), cacheNumber);
    // An empty path is rejected by returning false, with no exception.
    EXPECT_FALSE(FConfig->SetMainConfigFile(QString(), true));
    EXPECT_FALSE(FConfig->IsValid());
    // The version is not kept from before; reading it again finds no file and raises.
    EXPECT_THROW(FConfig->GetDataBaseVersion(), Exception);  // re-read, and there is no file now
    // The lock still works on the last good path, creating a .lock file beside it.
    ASSERT_TRUE(FConfig->Lock());
    EXPECT_TRUE(QFile::exists(FBlk + QStringLiteral(".lock")));
    EXPECT_TRUE(FConfig->Unlock());
}

TEST_F(TEtkConfigTest, WithoutAMainFileKeysRaiseAndTheLockAnswersFalse) {
    TEtkConfigExe config;
    EXPECT_FALSE(config.IsValid());
    // Without a main file there is nothing to lock, so both Lock and IsLocked answer false.
    EXPECT_FALSE(config.Lock());
    EXPECT_FALSE(config.IsLocked());
    try {
        config.ReadString(QStringLiteral("VIEWER\\Icon"), QString());
        FAIL() << "no error";
    } catch (const Exception& e) {
        // The exact message text is checked.
        EXPECT_EQ(e.Message(), QStringLiteral("Programmfehler: Dem Konfigurationsobjekt wurde noch keine Konfigurationsdatei zugewiesen"));
    }
}

TEST_F(TEtkConfigTest, UnreadableUserFileIsReportedAndLeftAsItWas) {
    const QString userFile = FEnvironment.FilePath("data/Brenlow/QtrUser.cfg");
    // The file breaks off in the middle of a closing tag, so it cannot be parsed.
    const QByteArray broken = "<?xml version=\"1.0\"?>\r\n<BRENLOW>\r\n<USER>\r\n<ViewerSprache>sFR</Viewer";
    WriteBytes(userFile, broken);
    WriteBytes(FBlk, ProjectFile("\r\n<USER>\r\n<ViewerSprache>sDE</ViewerSprache>\r\n</USER>"));
    // Catches whatever report the failed open raises.
    TRecordingPresenter presenter;
    TEtkConfigExe config;
    ASSERT_TRUE(config.SetMainConfigFile(FBlk, true));
    // Opening fails, no user file path is kept, and the broken bytes remain unchanged on disk.
    EXPECT_FALSE(config.InitUserConfigFile(true));
    EXPECT_TRUE(config.GetUserConfigFile().isEmpty());
    EXPECT_EQ(ReadBytes(userFile), broken);
}

TEST_F(TEtkConfigTest, FormatVersionIsConvertedOnRequestAndNewerFilesAreRefused) {
    struct Row { const char* Name; QByteArray Version; bool Convert; int Answer; bool Usable; QString Stored; int Messages; };
    // Each row gives the file version, whether conversion is requested, the scripted answer,
    // whether the file stays usable, the version stored afterwards and the number of messages.
    const Row rows[] = {
        {"current", "1.1", true, TPresenterAnswer::Yes, true, "1.1", 0},
        {"older, converted", "1.0", true, TPresenterAnswer::Yes, true, "1.1", 1},
        {"older, declined", "1.0", true, TPresenterAnswer::No, true, "1.0", 1},
        {"older, no conversion asked", "1.0", false, TPresenterAnswer::Yes, true, "1.0", 0},
        {"newer", "1.2", true, TPresenterAnswer::Yes, false, "1.2", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        Open("\r\n<VIEWER/>", row.Version);
        TRecordingPresenter presenter;
        presenter.ScriptAnswer(row.Answer);
        // Older files ask once and are rewritten only on Yes, yet stay usable either way; without
        // a conversion request nothing is asked; newer files are refused after one message and
        // left unchanged.
        EXPECT_EQ(FConfig->VersionsCheck(row.Convert), row.Usable);
        EXPECT_EQ(StoredAttribute(FBlk, QString(), QStringLiteral("Version")), row.Stored);
        ASSERT_EQ(presenter.Messages().size(), static_cast<size_t>(row.Messages));
        // The question text is checked only for the older, usable rows.
        if (row.Messages && row.Usable) {
            EXPECT_EQ(presenter.Messages()[0].Text,
                      QStringLiteral("Die Projekt-Konfigurationsdatei hat die Version 1.0 soll sie in die Version 1.1 "
                                     "gewandelt werden?"));
        }
    }
}

TEST_F(TEtkConfigTest, FolderAndValueHelpers) {
    Open("\r\n<VIEWER>\r\n<Kennung>sA/B:C*D?\"E|F</Kennung>\r\n<AuxCdIdentifier>lsX1|sX2</AuxCdIdentifier>\r\n"
         "</VIEWER>\r\n<DATABASE>\r\n<Doku>\r\n<PDFPath>sdocs\\pdf\\</PDFPath>\r\n</Doku>\r\n<H2Database>\r\n"
         "<Verzeichnis>\r\n<Local>sdata\\local</Local>\r\n</Verzeichnis>\r\n</H2Database>\r\n</DATABASE>");
    const QString folder = QFileInfo(FBlk).absolutePath();
    // Each character not allowed in a file name becomes an underscore, so "?" followed by a quote
    // gives the double underscore.
    EXPECT_EQ(FConfig->GetCdKennung(false), QStringLiteral("A_B_C_D__E_F"));
    // With the auxiliary identifiers, the list entries follow the cleaned identifier, joined by
    // CRLF.
    EXPECT_EQ(FConfig->GetCdKennung(true), QStringLiteral("A_B_C_D__E_F\r\nX1\r\nX2"));
    // The per-user data folder for this catalogue is named after the cleaned identifier.
    EXPECT_EQ(FConfig->GetUserCDPath(), FEnvironment.FilePath("data/Brenlow/A_B_C_D__E_F"));
    // The trailing backslash is dropped.
    EXPECT_EQ(FConfig->GetDokuPath(), QStringLiteral("docs\\pdf"));
    // A relative name with backslashes is resolved against the project folder using forward
    // slashes; an absolute name is returned as given.
    EXPECT_EQ(FConfig->MakeAbsoluteFileName(QStringLiteral("x\\y.pdf")), folder + QStringLiteral("/x/y.pdf"));
    EXPECT_EQ(FConfig->MakeAbsoluteFileName(QStringLiteral("/abs/y.pdf")), QStringLiteral("/abs/y.pdf"));

    // The local data folder is cached until the project file is set again.
    EXPECT_EQ(FConfig->GetVerzeichnisLocal(QString()), folder + QStringLiteral("/data/local"));
    // Changes only the cached folder; the stored value is left as it was.
    FConfig->SetVerzeichnisLocal(QStringLiteral("/elsewhere"));
    EXPECT_EQ(FConfig->GetVerzeichnisLocal(QString()), QStringLiteral("/elsewhere"));
    EXPECT_EQ(StoredRaw(FBlk, QStringLiteral("DATABASE\\H2Database\\Verzeichnis\\Local")), QStringLiteral("sdata\\local"));

    // A value is written only when it differs from the default; writing the default removes the
    // key.
    FConfig->WriteBoolDef(QStringLiteral("VIEWER\\Flag"), true, false);
    EXPECT_TRUE(FConfig->KeyExists(QStringLiteral("VIEWER\\Flag")));
    FConfig->WriteBoolDef(QStringLiteral("VIEWER\\Flag"), false, false);
    EXPECT_FALSE(FConfig->KeyExists(QStringLiteral("VIEWER\\Flag")));

    // The date is stored as eight digits, year, month, day.
    FConfig->WriteAttributeDateTime(QStringLiteral("VIEWER"), QStringLiteral("Stamp"), QDate(2026, 3, 7));
    EXPECT_EQ(FConfig->ReadAttribute(QStringLiteral("VIEWER"), QStringLiteral("Stamp")), QStringLiteral("20260307"));
    EXPECT_EQ(FConfig->ReadAttributeDateTime(QStringLiteral("VIEWER"), QStringLiteral("Stamp")), QDate(2026, 3, 7));
    // A missing attribute reads as today's date.
    EXPECT_EQ(FConfig->ReadAttributeDateTime(QStringLiteral("VIEWER"), QStringLiteral("Missing")), QDate::currentDate());
}

TEST_F(TEtkConfigTest, LockOfAnotherProcessIsReportedAndReleasedThroughThePresenter) {
    // Lock-change notifications and the helper process need a Qt core application.
    EnsureCoreApplication();
    // The domain is set so the lock owner shown in the warning can be checked.
    FEnvironment.Set("USERDOMAIN", QStringLiteral("FacadeDomain"));
    Open("\r\n<VIEWER/>");
    TRecordingPresenter presenter;
    FConfig->SetNeedLockChangedNotifications(true);

    // The helper process takes the lock on the project file and prints "locked" once it holds it.
    THelperProcess owner(QStringLiteral("lockowner"), {FBlk});
    ASSERT_TRUE(owner.WaitForLine(QStringLiteral("locked")));
    // The notification about the foreign lock reaches the presenter as the first message.
    ASSERT_TRUE(WaitFor([&] { return presenter.Messages().size() >= 1; }, std::chrono::seconds(5)));
    EXPECT_TRUE(FConfig->IsLocked());
    EXPECT_EQ(FConfig->LockInfo().ProcessId, static_cast<quint32>(owner.Process().processId()));
    EXPECT_FALSE(FConfig->Lock());
    // The lock makes the project read-only only when the second argument asks for it to be
    // considered.
    EXPECT_TRUE(FConfig->isConfigReadonly(false, true));
    EXPECT_FALSE(FConfig->isConfigReadonly(false, false));

    // Ending the owner releases the lock, which arrives as a second, informational message.
    owner.Kill();
    ASSERT_TRUE(WaitFor([&] { return presenter.Messages().size() >= 2; }, std::chrono::seconds(5)));
    const std::vector<TPresenterMessage> messages = presenter.Messages();
    EXPECT_EQ(messages[0].Kind, TPresenterKind::pkWarning);
    EXPECT_TRUE(messages[0].Text.startsWith(QStringLiteral("Die Projekt-Konfiguration ist durch FacadeDomain\\")))
        << messages[0].Text.toStdString();
    EXPECT_EQ(messages[1].Kind, TPresenterKind::pkInformation);
    EXPECT_TRUE(messages[1].Text.startsWith(QStringLiteral("Die Projekt-Konfiguration wurde soeben freigegeben.\r\n")));
    // With the lock released, this object can take it.
    EXPECT_TRUE(FConfig->Lock());
    // Turns notifications off again before the object and presenter go away.
    FConfig->SetNeedLockChangedNotifications(false);
}
