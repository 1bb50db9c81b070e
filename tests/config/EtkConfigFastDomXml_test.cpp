/*
 * Tests TEtkConfigXMLFast, the store that parses a file into its own tree and writes it back
 * whole. The file is either in a temporary folder or shared with helper processes that hold, read
 * or write it. Reads are checked against the type letter that leads each value. Writes are checked
 * against the stamps, backups and atomic replacement they leave on disk, and batches against
 * changes other writers made meanwhile. TBLKConnector reads the written bytes on its own, as a
 * second opinion.
 */
#include "ConfigTestSupport.h"
#include "TestSupport.h"
#include "config/EtkConfigFastDomXml.h"
#include "config/FastBLKReader.h"
#include "errors/EtkTypes.h"
#include "util/BLTypes.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <zlib.h>
#include <csignal>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Wraps Body in the declaration and a BRENLOW root that carries RootAttributes, with CR LF before
// the end tag. Each key in Body is led by its own CR LF.
QByteArray ProjectFile(const QByteArray& Body, const QByteArray& RootAttributes = " Version=\"1.1\"") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BRENLOW" + RootAttributes + ">" + Body + "\r\n</BRENLOW>";
}

// Compresses to a gzip stream, since 16 + MAX_WBITS asks zlib for the gzip wrapper. One Z_FINISH
// call is enough because the buffer is deflateBound long.
QByteArray Gzip(const QByteArray& Bytes) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(Bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Bytes.constData()));
    stream.avail_in = static_cast<uInt>(Bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Hidden and system entries are counted too, so leftover temporary files whose names start with a
// dot show up.
QStringList FilesIn(const QString& Folder) { return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System); }

}  // namespace

TEST(TEtkConfigXMLFast, TypedReadsFollowTheTypeLetter) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    // Each element is one case of the table below. The values follow the type letter i, b, l or s;
    // N has no letter, and Sp has blanks around its content.
    WriteBytes(file, ProjectFile("\r\n<K>s  abc  </K>\r\n<I>i1024</I>\r\n<Bad>i12x</Bad>\r\n<T>btrue</T>"
                                 "\r\n<F>bFalse</F>\r\n<N>1024</N>\r\n<L>lsDE|sEN</L>\r\n<Sp>  i-5  </Sp>"));
    TEtkConfigXMLFast store;
    store.SetFileName(file);
    // For each key the string, integer and boolean reads are checked against the defaults dflt, -1
    // and false. A typed read answers its default when the type letter differs.
    struct Row { const char* Name; QString Key; QString String; int Integer; bool Boolean; };
    // 12x is not a whole number, so even the integer read gives -1. Sp shows that the blanks
    // around the content are dropped before the type letter is read, so i-5 gives -5.
    const Row rows[] = {
        {"leading blanks survive", "K", "  abc", -1, false},
        {"integer", "I", "dflt", 1024, false},
        {"digits that do not parse", "Bad", "dflt", -1, false},
        {"any text but False is true", "T", "dflt", -1, true},
        {"False", "F", "dflt", -1, false},
        {"no type letter", "N", "dflt", -1, false},
        {"list is no string", "L", "dflt", -1, false},
        {"white space around the content", "Sp", "dflt", -5, false},
        {"missing", "Missing", "dflt", -1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(store.ReadString(row.Key, "dflt"), row.String);
        EXPECT_EQ(store.ReadInteger(row.Key, -1), row.Integer);
        EXPECT_EQ(store.ReadBool(row.Key, false), row.Boolean);
    }
    // N has no type letter, so the boolean read falls back to whichever default it is given.
    EXPECT_TRUE(store.ReadBool("N", true));
    EXPECT_FALSE(store.ReadBool("Missing", false));
    EXPECT_TRUE(store.ReadBool("Missing", true));
    int typ = -1;
    QString data;
    // ReadRawData splits a value into a type number and the data after the letter: a list gives 3
    // and a boolean 2. A value without a letter answers false.
    EXPECT_TRUE(store.ReadRawData("L", typ, data));
    EXPECT_EQ(typ, 3);
    EXPECT_EQ(data, "sDE|sEN");
    EXPECT_TRUE(store.ReadRawData("T", typ, data));
    EXPECT_EQ(typ, 2);
    EXPECT_EQ(data, "true");
    EXPECT_FALSE(store.ReadRawData("N", typ, data));
}

TEST(TEtkConfigXMLFast, ListsAndMultiLineTextsRoundTrip) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    {
        TEtkConfigXMLFast store;
        store.SetFileName(file);
        store.WriteStrings("VIEWER\\Three", QStringList({"a|b", "#", ""}));
        store.WriteStrings("VIEWER\\Empty", QStringList());
        store.WriteStrings("VIEWER\\OneEmpty", QStringList({""}));
        store.WriteString("VIEWER\\CrLf", "one\r\ntwo");
        store.WriteString("VIEWER\\Lf", "one\ntwo");
    }
    const QByteArray bytes = ReadBytes(file);
    // Items are joined by |, each led by s, and a | or # inside an item is escaped, so splitting
    // cannot mistake it for a separator.
    EXPECT_NE(bytes.indexOf("<Three>lsa#007Cb|s#0023|s</Three>"), -1);
    // An empty list is the bare l, while a list of one empty item is ls, so the two stay distinct.
    EXPECT_NE(bytes.indexOf("<Empty>l</Empty>"), -1);
    EXPECT_NE(bytes.indexOf("<OneEmpty>ls</OneEmpty>"), -1);
    TEtkConfigXMLFast store;
    store.SetFileName(file);
    EXPECT_EQ(store.ReadStrings("VIEWER\\Three"), QStringList({"a|b", "#", ""}));
    EXPECT_EQ(store.ReadStrings("VIEWER\\Empty"), QStringList());
    EXPECT_EQ(store.ReadStrings("VIEWER\\OneEmpty"), QStringList({""}));
    EXPECT_EQ(store.ReadString("VIEWER\\CrLf", ""), "one\r\ntwo");
    // A value written with a lone LF reads back as CR LF.
    EXPECT_EQ(store.ReadString("VIEWER\\Lf", ""), "one\r\ntwo");

    // A sorted TBLStringList as the target shows that the read keeps the list's sorting: the empty
    // item comes first.
    TBLStringList sorted;
    sorted.SetSorted(true);
    QString result;
    store.ReadStrings("VIEWER\\Three", sorted, &result);
    // result reports OK after a list was read.
    EXPECT_EQ(result, "OK");
    EXPECT_TRUE(sorted.Sorted());
    ASSERT_EQ(sorted.Count(), 3);
    EXPECT_EQ(sorted[0], "");
    // Reading a key that holds a string, not a list, clears the target and leaves result empty.
    store.ReadStrings("VIEWER\\CrLf", sorted, &result);
    EXPECT_EQ(result, "");
    EXPECT_EQ(sorted.Count(), 0);
}

TEST(TEtkConfigXMLFast, WriteThroughStampsAndBacksUpProjectFiles) {
    TTempEnvironment env;
    const QByteArray small = ProjectFile("\r\n<A>sx</A>");
    // 600 y characters push the file over the 500 bytes that decide whether a project file is
    // backed up.
    const QByteArray large = ProjectFile("\r\n<A>s" + QByteArray(600, 'y') + "</A>");
    struct Row { const char* Name; QString File; QByteArray Before; bool Backup; bool Stamped; };
    // Only a .blk file over 500 bytes gets a backup. Both .blk and .cfg files get stamped, and a
    // file with another extension gets neither.
    const Row rows[] = {
        {"large project file", "big/Etk.blk", large, true, true},
        {"project file of 500 bytes or less", "small/Etk.blk", small, false, true},
        {"user file", "cfg/QtrUser.cfg", large, false, true},
        {"other extension", "xml/viewer.xml", large, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString file = env.FilePath(row.File);
        WriteBytes(file, row.Before);
        TEtkConfigXMLFast store;
        store.SetFileName(file);
        store.WriteString("VIEWER\\Neu", "wert");
        // The backup sits beside the file, with the base name and .~blk.
        const QString backup = QFileInfo(file).path() + "/" + QFileInfo(file).completeBaseName() + ".~blk";
        EXPECT_EQ(QFile::exists(backup), row.Backup);
        if (row.Backup) {
            EXPECT_EQ(ReadBytes(backup), row.Before);
        }
        TBLKConnector written;
        QStringList errors;
        ASSERT_TRUE(written.LoadFromStream(ReadBytes(file), errors));
        EXPECT_EQ(written.ReadRawString("VIEWER\\Neu", ""), "swert");
        // changed is a root attribute that only stamped files get. ReadAttribute with an empty key
        // reads the root's attributes.
        EXPECT_EQ(written.ReadAttribute("", "changed").isEmpty(), !row.Stamped);
        if (row.Stamped) {
            EXPECT_EQ(written.ReadAttribute("", "ProgVersion"), TEtkConfigXMLFast::ProgVersion());
            EXPECT_EQ(written.ReadAttribute("", "LatestVersion"), TEtkConfigXMLFast::ProgVersion());
            EXPECT_EQ(written.ReadAttribute("", "changed"), QDate::currentDate().toString("yyyy-MM-dd"));
        }
        // Nothing of the atomic replacement is left behind.
        EXPECT_EQ(FilesIn(QFileInfo(file).path()).size(), row.Backup ? 2 : 1) << FilesIn(QFileInfo(file).path()).join(",").toStdString();
    }
}

TEST(TEtkConfigXMLFast, ProgVersionIsTheProgramsVersionNumber) {
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+(\\.\\d+)*$").match(TEtkConfigXMLFast::ProgVersion()).hasMatch())
        << TEtkConfigXMLFast::ProgVersion().toStdString();
}

TEST(TEtkConfigXMLFast, KeepsAHigherLatestVersion) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    // LatestVersion uses a decimal comma and is above the program's version. The write must keep
    // it while it updates ProgVersion.
    WriteBytes(file, ProjectFile("", " Version=\"1.1\" LatestVersion=\"99,1\""));
    TEtkConfigXMLFast store;
    store.SetFileName(file);
    store.WriteInteger("A", 1);
    EXPECT_EQ(store.ReadAttribute("", "LatestVersion"), "99,1");
    EXPECT_EQ(store.ReadAttribute("", "ProgVersion"), TEtkConfigXMLFast::ProgVersion());
}

TEST(TEtkConfigXMLFast, CreatesAMissingFileOnFirstAccess) {
    TTempEnvironment env;
    const QString file = env.FilePath("new/folder/QtrUser.cfg");
    TEtkConfigXMLFast store;
    store.SetFileName(file);
    // Setting the name alone does not touch the disk.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(store.ReadString("USER\\X", "d"), "d");
    // The first read creates the folders and a file holding only the declaration and an empty root
    // with Version 1.1, which ReadVersion then reports.
    EXPECT_EQ(ReadBytes(file), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BRENLOW Version=\"1.1\"></BRENLOW>");
    EXPECT_DOUBLE_EQ(store.ReadVersion(), 1.1);
}

TEST(TEtkConfigXMLFast, WritersOfDifferentKeysKeepEachOthersChanges) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    TEtkConfigXMLFast first;
    TEtkConfigXMLFast second;
    first.SetFileName(file);
    second.SetFileName(file);
    // The two stores take turns on one file. Each write must take in what the other store last
    // saved, so all 40 keys survive.
    for (int i = 0; i < 20; ++i) {
        // Each write lands within the same second as the other store's: only the stamp tells them apart.
        first.WriteInteger(QString("A\\K%1").arg(i), i);
        second.WriteInteger(QString("B\\K%1").arg(i), i);
    }
    TEtkConfigXMLFast reader;
    reader.SetFileName(file);
    EXPECT_EQ(reader.ReadKeys("A").size(), 20);
    EXPECT_EQ(reader.ReadKeys("B").size(), 20);
    // A read within a second of the last comparison may still be served from the tree; a write
    // always compares first.
    first.WriteInteger("A\\Extra", 1);
    // first's write compared with the file, so its tree now holds second's last key.
    EXPECT_EQ(first.ReadInteger("B\\K19", -1), 19);
}

TEST(TEtkConfigXMLFast, BatchesWriteOnceAndReplayOntoANewerFile) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    TEtkConfigXMLFast batch;
    TEtkConfigXMLFast other;
    batch.SetFileName(file);
    other.SetFileName(file);
    // The starts nest, so the first EndCaching only closes the inner level.
    batch.StartCaching();
    batch.StartCaching();
    batch.WriteString("Batch\\A", "1");
    batch.WriteAttribute("Batch", "Valid", "true");
    // Deleting a key that does not exist is part of the batch and must not upset it.
    batch.DeleteKey("Gone");
    // other saves while the batch is open, so when the batch ends the file is newer than batch's
    // tree.
    other.WriteString("Other\\B", "2");
    batch.EndCaching();
    EXPECT_EQ(ReadBytes(file).indexOf("Batch"), -1) << "inner end must not write";
    // The outer end applies the batched changes to the current file, so other's key survives
    // beside them.
    batch.EndCaching();
    TEtkConfigXMLFast reader;
    reader.SetFileName(file);
    EXPECT_EQ(reader.ReadString("Batch\\A", ""), "1");
    EXPECT_EQ(reader.ReadAttribute("Batch", "Valid"), "true");
    EXPECT_EQ(reader.ReadString("Other\\B", ""), "2");
}

TEST(TEtkConfigXMLFast, BrokenFilesRaiseAndAreNeverOverwritten) {
    TTempEnvironment env;
    const QByteArray valid = ProjectFile("\r\n<A>sx</A>");
    QByteArray badCrc = Gzip(valid);
    // Six bytes from the end lies inside the gzip trailer's CRC-32. XOR with 0x55 changes the CRC,
    // so inflating ends in a checksum error.
    badCrc[badCrc.size() - 6] = static_cast<char>(badCrc[badCrc.size() - 6] ^ 0x55);
    struct Row { const char* Name; QByteArray Bytes; };
    // The truncated row drops 12 bytes, which cuts off the end of the root's closing tag. Even the
    // empty file is refused rather than taken as new.
    const Row rows[] = {
        {"malformed", ProjectFile("\r\n<A>sx</B>")},
        {"truncated", valid.left(valid.size() - 12)},
        {"not XML", "Etk project"},
        {"gzip with a wrong CRC", badCrc},
        {"empty", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString file = env.FilePath(QString("%1/Etk.blk").arg(row.Name));
        WriteBytes(file, row.Bytes);
        TRecordingPresenter presenter;
        TEtkConfigXMLFast store;
        QString message;
        try {
            store.SetFileName(file);
        } catch (const EBLKParserError& e) {
            message = e.Message();
        }
        // The exception names only the file name. The presenter records one message of kind
        // pkError whose details end with the full path.
        EXPECT_EQ(message, "Fehler in Datei: Etk.blk");
        ASSERT_EQ(presenter.Messages().size(), 1u);
        EXPECT_EQ(presenter.Messages()[0].Kind, TPresenterKind::pkError);
        EXPECT_EQ(presenter.Messages()[0].Details.last(), file);
        // A write would have replaced the file with what the parser got before the error.
        EXPECT_THROW(store.WriteString("A", "y"), EBLKParserError);
        // The bytes are compared exactly, so neither a rewrite nor a repair may happen.
        EXPECT_EQ(ReadBytes(file), row.Bytes);
    }
}

TEST(TEtkConfigXMLFast, ReadsCompressedFiles) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    // The store is given no hint that the file is compressed.
    WriteBytes(file, Gzip(ProjectFile("\r\n<A>i42</A>")));
    TEtkConfigXMLFast store;
    store.SetFileName(file);
    EXPECT_EQ(store.ReadInteger("A", 0), 42);
}

// The file is parsed piece by piece as it is read: keys of the first and the last piece of a file of
// several pieces are there, plain or compressed.
TEST(TEtkConfigXMLFast, ReadsFilesOfManyReadPieces) {
    QByteArray body = "\r\n<First>sA</First>";
    // 40 000 keys of multi-byte UTF-8 text between First and Last make a file of over 1 MiB, which
    // ASSERT_GT confirms.
    for (int i = 0; i < 40000; ++i)
        body += "\r\n<K" + QByteArray::number(i) + ">sGr\xC3\xBC\xC3\x9F" + "e " + QByteArray::number(i) + "</K" +
                QByteArray::number(i) + ">";
    body += "\r\n<Last>i42</Last>";
    const QByteArray plain = ProjectFile(body);
    ASSERT_GT(plain.size(), 1024 * 1024);
    // The same content is read once plain and once gzipped, each time in its own temporary folder.
    for (const auto& [name, bytes] : {std::pair{"plain", plain}, std::pair{"gzip", Gzip(plain)}}) {
        SCOPED_TRACE(name);
        TTempEnvironment env;
        const QString file = env.FilePath("Etk.blk");
        WriteBytes(file, bytes);
        TEtkConfigXMLFast store;
        store.SetFileName(file);
        EXPECT_TRUE(store.Errorlist().isEmpty());
        EXPECT_EQ(store.ReadString("First", {}), "A");
        EXPECT_EQ(store.ReadString("K39999", {}), u"Grüße 39999"_qs);
        EXPECT_EQ(store.ReadInteger("Last", 0), 42);
        // 40 002 counts First, the 40 000 K keys and Last.
        EXPECT_EQ(store.ReadKeys(QString()).size(), 40002);
    }
}

TEST(TEtkConfigXMLFast, AVanishedFolderFailsTheWrite) {
    TTempEnvironment env;
    const QString folder = env.FilePath("catalog");
    const QString file = folder + "/Etk.blk";
    WriteBytes(file, ProjectFile(""));
    TEtkConfigXMLFast store;
    store.SetFileName(file);
    // The folder goes away after the name was set, so the write finds neither the file nor its
    // folder.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_THROW(store.WriteString("A", "x"), EFOpenError);
    // The failed write must not create the file again.
    EXPECT_FALSE(QFile::exists(file));
}

// A home folder that cannot be written: the per-user file's folder cannot be made, and the
// error names it instead of a lock or stream failure after a round of pointless retries.
TEST(TEtkConfigXMLFast, AFolderThatCannotBeMadeFailsTheFirstWriteNamingIt) {
    TTempEnvironment env;
    const QString blocker = env.FilePath("not-a-folder");
    // A plain file stands where a folder of the path should be, so creating the folders fails.
    WriteBytes(blocker, "a file where the folder should be");
    const QString folder = blocker + "/.local/share/Catalogue";
    TEtkConfigXMLFast store;
    store.SetFileName(folder + "/QtrUser.cfg");
    try {
        store.WriteString("USER\\X", "x");
        // FAIL is reached only when no exception was thrown.
        FAIL() << "the write succeeded";
    } catch (const EFOpenError& error) {
        EXPECT_TRUE(error.Message().contains("the folder cannot be created: " + folder)) << error.Message().toStdString();
    }
}

TEST(TEtkConfigXMLFast, WaitsForAFileAnotherProcessHolds) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    WriteBytes(file, ProjectFile("\r\n<A>sold</A>"));
    TEtkConfigXMLFast store;
    store.SetFileName(file);
    // Waits are cut to 100 ms so that the write gives up quickly.
    store.SetLockWaitPeriod(100ms);
    int told = 0;
    TLockInfo lockedBy;
    store.SetOnWaitForFile([&](const QString&, const TLockInfo& LockedBy) {
        ++told;
        lockedBy = LockedBy;
    });
    // The helper holds the file in read mode and prints locked once it does.
    THelperProcess holder("lockholder", {file, "read"});
    ASSERT_TRUE(holder.WaitForLine("locked"));
    QString message;
    try {
        store.WriteString("A", "new");
    } catch (const EFOpenError& e) {
        message = e.Message();
    }
    // The write ends in EFOpenError, whose German message says the file cannot be written.
    EXPECT_NE(message.indexOf("kann nicht geschrieben werden"), -1) << message.toStdString();
    EXPECT_EQ(told, 1) << "once for the write, not once per attempt";
    // Only the file is held here, so the handler gets an empty TLockInfo.
    EXPECT_EQ(lockedBy, TLockInfo()) << "nobody holds the project lock";
    // The failed write left the file as it was.
    EXPECT_EQ(ReadBytes(file), ProjectFile("\r\n<A>sold</A>"));
    holder.Kill();
    // With the holder gone, the same write succeeds.
    store.WriteString("A", "new");
    EXPECT_NE(ReadBytes(file).indexOf("<A>snew</A>"), -1);
}

// A read of a file that another process holds waited ten times 20 s without a word: the store
// tells its handler once, with the record of whoever holds the project lock.
TEST(TEtkConfigXMLFast, TellsOnceWhoHoldsTheProjectWhileItWaitsForTheFile) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    WriteBytes(file, ProjectFile("\r\n<A>sold</A>"));
    // Once the holder lets go, the store must read old.
    ExpectOneWaitNoticeNamingTheHolder<TEtkConfigXMLFast>(file, "A", "old");
}

// The serialiser and the node destructor went down the tree recursively: a write to a file nested
// 100 000 levels deep crashed.
TEST(TEtkConfigXMLFast, ADeeplyNestedFileIsReadAndWritten) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    constexpr int depth = 100000;
    QByteArray body;
    // Seven bytes a level: three for <a> and four for </a>.
    body.reserve(depth * 7 + 10);
    for (int i = 0; i < depth; ++i)
        body += "<a>";
    body += "sx";
    for (int i = 0; i < depth; ++i)
        body += "</a>";
    WriteBytes(file, ProjectFile(body));
    {
        TEtkConfigXMLFast store;
        store.SetFileName(file);
        // The write serialises the whole deep tree, and leaving the block then destroys it.
        store.WriteString("VIEWER\\X", "y");
    }
    TEtkConfigXMLFast reread;
    reread.SetFileName(file);
    EXPECT_EQ(reread.ReadString("VIEWER\\X", ""), "y");
    // The top-level keys in file order: the deep a, then the new VIEWER.
    EXPECT_EQ(reread.ReadKeys(QString()), QStringList({"a", "VIEWER"}));
}

TEST(TEtkConfigXMLFast, ReportsAFileMissingOnFiveReads) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    WriteBytes(file, ProjectFile(""));
    TEtkConfigXMLFast store;
    store.SetFileName(file);
    // The file is removed behind the store's back after it was loaded once.
    QFile::remove(file);
    TRecordingPresenter presenter;
    // Four refreshes that find no file stay silent.
    for (int i = 0; i < 4; ++i)
        store.RefreshDom();
    EXPECT_TRUE(presenter.Messages().empty());
    // The fifth failed read shows the message, once.
    store.RefreshDom();
    ASSERT_EQ(presenter.Messages().size(), 1u);
    EXPECT_EQ(presenter.Messages()[0].Text, "Ruridadprojekt nicht lesbar! Anwendung wird beendet");
    EXPECT_FALSE(QFile::exists(file)) << "a file read before is not created again";
}

TEST(TEtkConfigXMLFast, CompoundOperations) {
    TTempEnvironment env;
    TEtkConfigXMLFast source;
    source.SetFileName(env.FilePath("source.cfg"));
    source.WriteString("USER\\A", "a");
    source.WriteAttribute("USER\\A", "x", "1");
    source.WriteInteger("USER\\A\\B", 2);
    TEtkConfigXMLFast target;
    target.SetFileName(env.FilePath("target.cfg"));
    target.WriteString("USER\\Old", "o");
    target.WriteString("USER", "keep");
    // AssignData copies source's USER subtree over target's. Old is gone, A arrives with its
    // attribute and sub-key, and target's own USER value keep stays.
    target.AssignData(source, "USER");
    // ReadAllKeys walks all the way down and gives paths relative to USER, such as A\B.
    EXPECT_EQ(target.ReadAllKeys("USER"), QStringList({"A", "A\\B"}));
    // Attributes are listed as name|value pairs.
    EXPECT_EQ(target.ReadAllAttributes("USER\\A"), QStringList({"x|1"}));
    EXPECT_EQ(target.ReadString("USER", ""), "keep");

    // WriteKeys sets the children to exactly A and C: it adds C and keeps A.
    target.WriteKeys("USER", {"A", "C"});
    EXPECT_EQ(target.ReadKeys("USER"), QStringList({"A", "C"}));
    EXPECT_EQ(target.ReadInteger("USER\\A\\B", 0), 2) << "a kept sub-key keeps its content";

    std::vector<TEtkRect> rects{{1, 2, 3, 4}, {5, 6, 7, 8}};
    // Rectangles are stored as TRect elements with Top, Left, Right and Bottom attributes.
    // TEtkRect{1, 2, 3, 4} appears as Left 1, Top 2, Right 3, Bottom 4, as the byte check below
    // shows.
    target.WriteRect("W", rects, 1);
    EXPECT_EQ(target.ReadRectCount("W"), 1);
    std::vector<TEtkRect> small(1);
    // A vector of one read with index 0 is refused, while a vector of two read with index 1 is
    // filled with both rectangles.
    EXPECT_FALSE(target.ReadRect("W", small, 0));
    std::vector<TEtkRect> read(2);
    EXPECT_TRUE(target.ReadRect("W", read, 1));
    EXPECT_EQ(read, rects);
    EXPECT_NE(ReadBytes(env.FilePath("target.cfg")).indexOf("<TRect0 Top=\"2\" Left=\"1\" Right=\"3\" Bottom=\"4\">"), -1);

    TEtkFontData font;
    font.Name = "Tahoma";
    font.Style = 3;
    target.WriteFont("F", font);
    TEtkFontData back;
    // Size 99 must be overwritten by the read, so that every field comes from the file.
    back.Size = 99;
    target.ReadFont("F", back);
    EXPECT_EQ(back, font);

    target.WriteString("T\\ML", "");
    target.WriteAttribute("T\\ML", "BLSP", "ML");
    target.WriteString("T\\ML\\DE", "Hallo");
    QStringList texts;
    // ExtractTexte finds the element marked BLSP=ML and gives it a 32-character GUID attribute. It
    // then emits one tab-separated line per requested language; EN has no sub-key, so its text is
    // empty.
    target.ExtractTexte(texts, {"DE", "EN"});
    const QString guid = target.ReadAttribute("T\\ML", "GUID");
    EXPECT_EQ(guid.size(), 32);
    EXPECT_EQ(texts, QStringList({"T\\ML:" + guid + "\tDE\tHallo", "T\\ML:" + guid + "\tEN\t"}));

    // Type number 4 is refused with an exception.
    EXPECT_THROW(target.WriteRawData("X", 4, "y"), Exception);
    target.WriteVersion(1.1);
    EXPECT_DOUBLE_EQ(target.ReadVersion(), 1.1);
}

TEST(TEtkConfigXMLFast, ConcurrentProcessesLoseNoKeysAndReadersNeverSeeHalfAFile) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    WriteBytes(file, ProjectFile(""));
    // Four writer processes with 300 writes each, so 1200 keys must all reach the file.
    constexpr int Writers = 4;
    constexpr int Writes = 300;
    std::vector<std::unique_ptr<THelperProcess>> readers;
    for (int i = 0; i < 2; ++i) {
        // The readers start first and confirm with reading, so they run during all the writes.
        readers.push_back(std::make_unique<THelperProcess>("reader", QStringList{file}));
        ASSERT_TRUE(readers.back()->WaitForLine("reading"));
    }
    std::vector<std::unique_ptr<THelperProcess>> writers;
    for (int i = 0; i < Writers; ++i) {
        // Each writer has its own temporary folder, as processes of other users, sudo or services do:
        // the semaphore that serialises them must not depend on it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString temp = env.FilePath(QString("tmp%1").arg(i));
        ASSERT_TRUE(QDir().mkpath(temp));
        environment.insert("TMPDIR", temp);
        writers.push_back(std::make_unique<THelperProcess>(
            "writer", QStringList{file, QString("W%1").arg(i), QString::number(Writes)}, environment));
    }
    for (auto& writer : writers) {
        // Finish closes standard input and waits up to 120 s. A non-zero exit is reported with the
        // writer's error output.
        EXPECT_EQ(writer->Finish(), 0) << writer->StandardError().toStdString();
    }
    for (auto& reader : readers) {
        EXPECT_EQ(reader->Finish(), 0) << reader->StandardError().toStdString();
    }

    TBLKConnector final;
    QStringList errors;
    ASSERT_TRUE(final.LoadFromStream(ReadBytes(file), errors)) << errors.join(";").toStdString();
    int keys = 0;
    for (int i = 0; i < Writers; ++i) {
        for (int k = 0; k < Writes; ++k) {
            const QString key = QString("W%1\\K%2").arg(i).arg(k);
            // Each key must hold its own number behind the s type letter.
            if (final.ReadRawString(key, "") == "s" + QString::number(k))
                ++keys;
        }
    }
    EXPECT_EQ(keys, Writers * Writes);
    // The backup holds the file as it was before the last write: one key fewer, all of them kept.
    TBLKConnector backup;
    ASSERT_TRUE(backup.LoadFromStream(ReadBytes(env.FilePath("Etk.~blk")), errors)) << errors.join(";").toStdString();
    int backupKeys = 0;
    for (int i = 0; i < Writers; ++i) {
        QStringList names;
        backup.ReadKeys(QString("W%1").arg(i), names);
        backupKeys += static_cast<int>(names.size());
        for (const QString& name : names)
            EXPECT_TRUE(final.KeyExists(QString("W%1\\").arg(i) + name));
    }
    // 1200 keys, minus the one that the last write added.
    EXPECT_EQ(backupKeys, Writers * Writes - 1);
    EXPECT_EQ(FilesIn(env.Root()).filter(".Etk.blk.").size(), 0) << "no temporary file is left";
}

TEST(TEtkConfigXMLFast, AWriterKilledWhileWritingLeavesAValidFile) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    WriteBytes(file, ProjectFile(""));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // Large values make each write long enough to be interrupted in the middle.
        THelperProcess writer("writer", {file, QString("R%1").arg(round), "100000", "20000"});
        // Waits for wrote 3 in round 0, wrote 10 in round 1 and so on, so each round interrupts
        // the writer later in its sequence.
        ASSERT_TRUE(writer.WaitForLine(QString("wrote %1").arg(3 + round * 7)));
        ::kill(static_cast<pid_t>(writer.Process().processId()), SIGKILL);
        // SIGKILL leaves the writer no chance to clean up; Kill then only waits for the process to
        // end.
        writer.Kill();
        TBLKConnector tree;
        QStringList errors;
        EXPECT_TRUE(tree.LoadFromStream(ReadBytes(file), errors)) << errors.join(";").toStdString();
        // Each round adds its own R key, so after round r the root has at least r + 1 children.
        EXPECT_GE(tree.RootNode()->ChildCount(), round + 1);
        TEtkConfigXMLFast store;
        store.SetFileName(file);
        // K3 was written before the kill, so it holds 3 followed by 20 000 x, the number given as
        // the writer's last argument.
        EXPECT_EQ(store.ReadString(QString("R%1\\K3").arg(round), ""), "3" + QString(20000, 'x'));
    }
}
