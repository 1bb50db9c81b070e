/*
 * Tests TEtkConfigXML, the DOM store, against files in a temporary folder. Each test sets a file
 * name, which loads the file or creates it, then writes and reads keys whose segments are joined
 * by backslashes, and checks both the answers and the bytes on disk. Values are stored as element
 * text led by a type letter such as s, i, b or l. Most tests open the file again in a second
 * store, to prove that a change reached the disk. The fast store and TBLKConnector serve as second
 * readers of what the DOM store wrote.
 */
#include "TestSupport.h"
#include "config/ETKConfigDomXML.h"
#include "config/EtkConfigFastDomXml.h"
#include "config/FastBLKReader.h"

#include "ConfigTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include <zlib.h>

namespace {

// Compresses Bytes in one deflate call. WindowBits picks the wrapper: 16 + MAX_WBITS gives a gzip
// stream and MAX_WBITS a zlib one, so this one helper feeds both of those table rows below.
QByteArray Compress(const QByteArray& Bytes, int WindowBits) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, WindowBits, 8, Z_DEFAULT_STRATEGY);
    // The buffer is deflateBound long plus spare bytes, so the single Z_FINISH call can finish
    // without running out of output room.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(Bytes.size())) + 32), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Bytes.constData()));
    stream.avail_in = static_cast<uInt>(Bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // total_out is the compressed length, so the buffer is cut to exactly the stream.
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// The smallest readable file: a declaration, the root and one key A. Its text sWert reads as the
// string Wert once the leading s type letter is dropped.
const QByteArray Plain = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BRENLOW Version=\"1.1\">\r\n<A>sWert</A>\r\n</BRENLOW>";

}  // namespace

TEST(TEtkConfigXML, CreatesAMissingFileWithItsRootOnly) {
    TTempEnvironment env;
    // The sub folder does not exist yet, so SetFileName has to create the folders as well as the
    // file.
    const QString file = env.FilePath("sub/viewer.xml");
    TEtkConfigXML store;
    store.SetFileName(file);
    // Setting the name alone writes the file: a declaration, a root with Version and XMLVersion,
    // CR LF line ends and no keys.
    EXPECT_EQ(ReadBytes(file), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BRENLOW Version=\"1.1\" XMLVersion=\"1.1\">\r\n</BRENLOW>");
    store.WriteString("zrmsettings\\base\\blkPath", "/data/Etk.blk");
    const QByteArray bytes = ReadBytes(file);
    // Each backslash-separated segment becomes a nested element on its own LF-ended line, and the
    // value carries the s type letter. The bytes are printed on failure to show the layout.
    EXPECT_NE(bytes.indexOf("\n<zrmsettings>\n<base>\n<blkPath>s/data/Etk.blk</blkPath>\n</base>\n</zrmsettings>\n"), -1)
        << bytes.toStdString();
    TEtkConfigXML reread;
    reread.SetFileName(file);
    EXPECT_EQ(reread.ReadString("zrmsettings\\base\\blkPath", ""), "/data/Etk.blk");
}

TEST(TEtkConfigXML, ReadsValuesAsTheFormatSays) {
    TTempEnvironment env;
    const QString file = env.FilePath("viewer.xml");
    WriteBytes(file, "<?xml version=\"1.0\"?>\n<BRENLOW>\n<K>s  abc  \n</K><E>s&amp;lt;</E><I>i12x</I><T>btrue</T>"
                     "<D>sone</D><D>stwo</D><L>lsa#007Cb|s#0023|s</L></BRENLOW>");
    TEtkConfigXML store;
    store.SetFileName(file);
    EXPECT_EQ(store.ReadString("K", ""), "  abc");
    EXPECT_EQ(store.ReadString("E", ""), "<");
    // i12x is not a whole number, so ReadInteger answers the default 7 rather than 12.
    EXPECT_EQ(store.ReadInteger("I", 7), 7);
    EXPECT_TRUE(store.ReadBool("T", false));
    // The third argument picks among siblings of the same name: 1 is the second D, and 2 is past
    // the end, so the default comes back.
    EXPECT_EQ(store.ReadString("D", "", 1), "two");
    EXPECT_EQ(store.ReadString("D", "x", 2), "x");
    EXPECT_EQ(store.ReadStrings("L"), QStringList({"a|b", "#", ""}));
    // ReadKeys on the root's name lists its children in file order, duplicates included.
    EXPECT_EQ(store.ReadKeys("BRENLOW"), QStringList({"K", "E", "I", "T", "D", "D", "L"}));
}

TEST(TEtkConfigXML, RefusesBadKeySegmentsBeforeAnythingChanges) {
    TTempEnvironment env;
    const QString file = env.FilePath("viewer.xml");
    TEtkConfigXML store;
    store.SetFileName(file);
    // The bytes right after creation are the reference: no refused write may change them.
    const QByteArray before = ReadBytes(file);
    struct Row { const char* Name; QString Key; QString Message; };
    const Row rows[] = {
        {"blank", "a\\b c", "TEtkConfigXML: Key darf keine Leerzeichen enthalten: a\\b c"},
        {"less", "a<b", "TEtkConfigXML: Key darf kein < Zeichen enthalten: a<b"},
        {"greater", "a>b", "TEtkConfigXML: Key darf kein > Zeichen enthalten: a>b"},
        {"digit first", "x\\9a", "TEtkConfigXML: Key darf kein 9 Zeichen enthalten: x\\9a"},
        // A segment began with any letter; element names of the format begin with an ASCII one.
        {"non-ASCII letter first", u"VIEWER\\Ärger"_qs, u"TEtkConfigXML: Key darf kein Ä Zeichen enthalten: VIEWER\\Ärger"_qs},
        {"non-ASCII letter first, slash", u"VIEWER/éclair"_qs, u"TEtkConfigXML: Key darf kein é Zeichen enthalten: VIEWER\\éclair"_qs},
    };
    // message stays empty when nothing is thrown, so a missing exception also fails the
    // comparison.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        QString message;
        try {
            store.WriteString(row.Key, "v");
        } catch (const EBLKKeyError& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, row.Message);
        // The refused key must not be readable either, which shows that nothing reached the tree.
        EXPECT_EQ(store.ReadString(row.Key, "default"), "default");
    }
    EXPECT_EQ(ReadBytes(file), before);
}

TEST(TEtkConfigXML, RoundTripsValuesAndAttributes) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    // Mixes characters that XML text must escape with non-ASCII letters and a CJK character.
    const QString text = u"  Grüße & <Welt> \"'\u4E2D"_qs;
    // A leading U+FEFF was taken for a byte-order mark and dropped.
    const QString zeroWidth = QChar(0xFEFF) + QString("x");
    // The attribute holds a tab, CR LF and U+FFFF. After the round trip U+FFFF comes back as
    // U+00BF, and the rest is kept.
    const QString attribute = u"a\tb\r\nc&<>\"'\uFFFF"_qs;
    {
        // The writing store goes out of scope before the reread, so the reread sees only what
        // reached the file.
        TEtkConfigXML store;
        store.SetFileName(file);
        store.WriteString("A\\S", text);
        store.WriteAttribute("A", "Note", attribute);
        store.WriteStrings("A\\L", QStringList({"x|y", ""}));
        store.WriteBool("A\\B", false);
        store.WriteInteger("A\\I", -3);
        store.WriteAttribute("A", "Z", zeroWidth);
    }
    TEtkConfigXML store;
    store.SetFileName(file);
    EXPECT_EQ(store.ReadString("A\\S", ""), text);
    EXPECT_EQ(store.ReadAttribute("A", "Note"), u"a\tb\r\nc&<>\"'\u00BF"_qs);
    EXPECT_EQ(store.ReadStrings("A\\L"), QStringList({"x|y", ""}));
    EXPECT_FALSE(store.ReadBool("A\\B", true));
    EXPECT_EQ(store.ReadInteger("A\\I", 0), -3);
    EXPECT_EQ(store.ReadAttribute("A", "Z"), zeroWidth);
    // ReadAllKeys lists the value keys below A in the order they were written; the attributes Note
    // and Z are not keys.
    EXPECT_EQ(store.ReadAllKeys("A"), QStringList({"S", "L", "B", "I"}));
    // The fast store reads what the DOM store wrote.
    TBLKConnector fast;
    QStringList errors;
    ASSERT_TRUE(fast.LoadFromStream(ReadBytes(file), errors)) << errors.join(";").toStdString();
    // The raw read keeps the type letter, so the DOM store's i prefix is what the fast parser
    // finds.
    EXPECT_EQ(fast.ReadRawString("A\\I", ""), "i-3");
}

TEST(TEtkConfigXML, DeletesAndBacksUp) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    TRecordingPresenter presenter;
    TEtkConfigXML store;
    store.SetFileName(file);
    store.WriteString("A\\X", "1");
    const QByteArray before = ReadBytes(file);
    store.WriteString("A\\Y", "2");
    // The backup replaces the extension with .~blk and holds the file as it was before the second
    // write.
    EXPECT_EQ(ReadBytes(env.FilePath("Etk.~blk")), before);
    store.DeleteKey("A\\X");
    EXPECT_EQ(store.ReadKeys("A"), QStringList({"Y"}));
    // DeleteValue empties the value but keeps the element, which is why KeyExists still answers
    // true below.
    store.DeleteValue("A\\Y");
    EXPECT_EQ(store.ReadString("A\\Y", "gone"), "gone");
    EXPECT_TRUE(store.KeyExists("A\\Y"));
    store.WriteAttribute("A", "Valid", "true");
    store.DeleteAttribute("A", "Valid");
    TEtkConfigXML reread;
    reread.SetFileName(file);
    EXPECT_EQ(reread.ReadAttribute("A", "Valid"), "") << "a removed attribute reaches the file";
    EXPECT_TRUE(presenter.Messages().empty());
    // Deleting a missing value does not throw; it shows one message through the presenter instead.
    store.DeleteValue("Nope");
    ASSERT_EQ(presenter.Messages().size(), 1u);
    EXPECT_EQ(presenter.Messages()[0].Text, "Nothing to delete");
}

TEST(TEtkConfigXML, ReadsCompressedFilesAndRefusesBrokenOnes) {
    TTempEnvironment env;
    QByteArray badCrc = Compress(Plain, 16 + MAX_WBITS);
    // A gzip trailer is the CRC-32 followed by the 4-byte length, so six bytes from the end lies
    // inside the CRC. Flipping one bit there lets the data inflate but fail its check.
    badCrc[badCrc.size() - 6] = static_cast<char>(badCrc[badCrc.size() - 6] ^ 0x01);
    struct Row { const char* Name; QByteArray Bytes; bool Konfig; QString Value; };
    const Row rows[] = {
        {"gzip", Compress(Plain, 16 + MAX_WBITS), true, "Wert"},
        {"zlib", Compress(Plain, MAX_WBITS), true, "Wert"},
        {"byte-order mark", "\xEF\xBB\xBF" + Plain, true, "Wert"},
        // Taken as it is and, lacking the declaration, not parsed.
        {"gzip with a wrong CRC", badCrc, false, "default"},
        {"no declaration", "<BRENLOW><A>sWert</A></BRENLOW>", false, "default"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString file = env.FilePath(QString("%1/viewer.xml").arg(row.Name));
        WriteBytes(file, row.Bytes);
        TEtkConfigXML store;
        store.SetFileName(file);
        // isKonfig tells whether the bytes were accepted as a configuration file. A rejected file
        // reads as empty, so every lookup answers the default.
        EXPECT_EQ(store.isKonfig(), row.Konfig);
        EXPECT_EQ(store.ReadString("A", "default"), row.Value);
    }
}

TEST(TEtkConfigXML, MalformedFileRaisesShowsTheErrorsAndStaysUntouched) {
    TTempEnvironment env;
    const QString file = env.FilePath("viewer.blk");
    // </B> closes an element that was opened as A, so the parse fails.
    const QByteArray broken = "<?xml version=\"1.0\"?>\r\n<BRENLOW><A>sx</B></BRENLOW>";
    WriteBytes(file, broken);
    TRecordingPresenter presenter;
    TEtkConfigXML store;
    QString message;
    try {
        store.SetFileName(file);
    } catch (const EBLKParserError& e) {
        message = e.Message();
    }
    // The exception names only the file name, while the message the presenter recorded ends with
    // the full path.
    EXPECT_EQ(message, "Fehler in Datei: viewer.blk");
    ASSERT_EQ(presenter.Messages().size(), 1u);
    EXPECT_EQ(presenter.Messages()[0].Details.last(), file);
    // A store whose load failed refuses writes too, so it can never save a partial tree over the
    // broken file.
    EXPECT_THROW(store.WriteString("C", "y"), EBLKParserError);
    EXPECT_EQ(ReadBytes(file), broken);
}

TEST(TEtkConfigXML, BatchesWriteAtTheOutermostEnd) {
    TTempEnvironment env;
    const QString file = env.FilePath("viewer.xml");
    TEtkConfigXML store;
    store.SetFileName(file);
    const QByteArray before = ReadBytes(file);
    // The two starts nest, so only the second, matching EndCaching writes.
    store.StartCaching();
    store.StartCaching();
    store.WriteKeys("Variants", {"A", "B"});
    store.WriteString("Variants\\A\\X", "1");
    store.EndCaching();
    // After the inner end the file still equals the bytes from before the batch.
    EXPECT_EQ(ReadBytes(file), before);
    store.EndCaching();
    TEtkConfigXML reread;
    reread.SetFileName(file);
    EXPECT_EQ(reread.ReadKeys("Variants"), QStringList({"A", "B"}));
    EXPECT_EQ(reread.ReadString("Variants\\A\\X", ""), "1");
    reread.WriteAttribute("Variants\\A", "Valid", "true");
    // The query answers true for a path that runs through Variants\A, which carries Valid=true,
    // even below keys that do not exist. It answers false for B, which lacks the attribute.
    EXPECT_TRUE(reread.ElementsInKeyHasAttribut("Variants\\A\\X\\Y", "Valid", "true"));
    EXPECT_FALSE(reread.ElementsInKeyHasAttribut("Variants\\B", "Valid", "true"));
}

// pugixml turned every stored CR LF into LF when it read a file, and wrote a carriage return as it
// is, which XML readers take for a line end: each read or save through the DOM store lost the CRs.
TEST(TEtkConfigXML, ValuesKeepTheirLineBreaksThroughSavesAndTheOtherStore) {
    TTempEnvironment env;
    const QString file = env.FilePath("viewer.xml");
    // As the fast store writes a CR LF, and as an editor saves one.
    WriteBytes(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BRENLOW Version=\"1.1\">\r\n<Ref>sa&#x0D;&#x0A;b</Ref>"
                     "\r\n<Literal>sc\r\nd</Literal>\r\n</BRENLOW>");
    // Written is null for keys that are already in the file and are only read; the other rows are
    // written first. Dom and Fast are what each store must then read back.
    struct Row { const char* Name; const char* Key; QString Written; QString Dom; QString Fast; };
    // The fast store reads every line break as CR LF; a lone CR has no line feed to pair with.
    const Row rows[] = {
        {"stored as references", "Ref", {}, "a\r\nb", "a\r\nb"},
        {"stored literally", "Literal", {}, "c\r\nd", "c\r\nd"},
        {"written CR LF", "CrLf", "e\r\nf", "e\r\nf", "e\r\nf"},
        {"written CR", "Cr", "g\rh", "g\rh", "g\rh"},
        {"written LF", "Lf", "i\nj", "i\nj", "i\r\nj"},
    };
    {
        TEtkConfigXML store;
        store.SetFileName(file);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.Name);
            // isNull, not isEmpty, marks the rows that are only read.
            if (row.Written.isNull())
                EXPECT_EQ(store.ReadString(row.Key, "<missing>"), row.Dom);
            else
                store.WriteString(row.Key, row.Written);
        }
    }
    // New stores of both kinds read the saved file, so the values must have survived the DOM
    // store's save.
    TEtkConfigXML dom;
    dom.SetFileName(file);
    TEtkConfigXMLFast fast;
    fast.SetFileName(file);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(dom.ReadString(row.Key, "<missing>"), row.Dom);
        EXPECT_EQ(fast.ReadString(row.Key, "<missing>"), row.Fast);
    }
    // Saved by the fast store, read by the DOM store again.
    fast.WriteString("Other", "x");
    // After the fast store's write rewrote the file, the DOM store must read the fast store's
    // values, so the LF of row Lf comes back as CR LF.
    TEtkConfigXML afterFast;
    afterFast.SetFileName(file);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(afterFast.ReadString(row.Key, "<missing>"), row.Fast);
    }
}

// The walks over a document went down recursively (ReadAllKeys, and pugixml's removal of a subtree),
// so a deep file crashed the store.
TEST(TEtkConfigXML, DeepNestingIsReadWrittenAndDeletedWithoutRecursion) {
    TTempEnvironment env;
    const QString file = env.FilePath("viewer.xml");
    // One million levels. Each level adds three bytes to open and four to close, which the reserve
    // below counts.
    constexpr int depth = 1000000;
    QByteArray bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BRENLOW Version=\"1.1\">";
    bytes.reserve(bytes.size() + qsizetype(depth) * 7 + 40);
    for (int i = 0; i < depth; ++i)
        bytes += "<a>";
    bytes += "sx";
    for (int i = 0; i < depth; ++i)
        bytes += "</a>";
    WriteBytes(file, bytes + "</BRENLOW>");
    TEtkConfigXML store;
    store.SetFileName(file);
    // a\a\a has a child element and no text, so it reads as missing; the value sx lies a million
    // levels down.
    EXPECT_EQ(store.ReadString("a\\a\\a", "<missing>"), "<missing>");
    store.WriteString("Top", "y");
    TEtkConfigXML reread;
    reread.SetFileName(file);
    EXPECT_EQ(reread.ReadString("Top", ""), "y");
    // Deleting a removes the whole deep subtree, which leaves Top as the only key anywhere.
    reread.DeleteKey("a");
    EXPECT_EQ(reread.ReadAllKeys(QString()), QStringList({"Top"}));
}

// A read of a file that another process holds waited 20 s without a word: the store tells its
// handler once, with the record of whoever holds the project lock.
TEST(TEtkConfigXML, TellsOnceWhoHoldsTheProjectWhileItWaitsForTheFile) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    WriteBytes(file, Plain);
    // Once the holder lets go, the store must read Wert.
    ExpectOneWaitNoticeNamingTheHolder<TEtkConfigXML>(file, "A", "Wert");
}
