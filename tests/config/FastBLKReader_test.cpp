/*
 * Tests TBLKConnector, a tree of keys kept as XML elements under a BRENLOW root. Keys are
 * backslash-separated paths, so "A\\B" is element B inside A, and the key "" stands for the root
 * itself. Tests cover the exact bytes WriteToBytes produces, escaping and decoding, parse errors,
 * key checks, edits and their return values, and lookups among many siblings. They also cover
 * nesting a million levels deep, parsing in pieces through BeginLoad, Feed and EndLoad, large
 * files, and reuse of deleted nodes. Each test builds its own tree, and many check CheckInvariance
 * afterwards.
 */
#include "TestSupport.h"
#include "config/FastBLKReader.h"

#include <gtest/gtest.h>

namespace {

// The declaration WriteToBytes puts before the root; tests prepend it to their expected bytes.
QByteArray Declaration() { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"; }

// A document nested Depth elements deep below the root, the innermost holding "sx".
QByteArray Nested(int Depth) {
    QByteArray bytes = Declaration() + "<BRENLOW>";
    // Each level adds "<a>" (3 bytes) and "</a>" (4 bytes), hence 7 per level. The 20 extra bytes
    // cover "sx" and the closing root tag.
    bytes.reserve(bytes.size() + Depth * 7 + 20);
    for (int i = 0; i < Depth; ++i)
        bytes += "<a>";
    bytes += "sx";
    for (int i = 0; i < Depth; ++i)
        bytes += "</a>";
    return bytes + "</BRENLOW>";
}

// Same as MessageOf in the lock tests, but catches EBLKAssertion.
QString AssertionOf(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const EBLKAssertion& e) {
        return e.Message();
    }
    return QStringLiteral("<no assertion>");
}

}  // namespace

TEST(TBLKConnector, WritesTheProjectFileLayoutByteForByte) {
    TBLKConnector tree;
    tree.WriteAttribute("", "Version", "1.1");
    tree.WriteRawString("VIEWER\\MaxHeapSize", "i1024");
    tree.WriteRawString("VIEWER\\LANGUAGES", "lsDE|sEN");
    tree.WriteRawString("VIEWER", "sparent value");
    // Every element starts on a new line after CR LF, and a value directly follows its opening
    // tag. A leaf closes on its own line, while a parent's closing tag gets a line of its own.
    // VIEWER's value was written last, yet it is placed before the children.
    EXPECT_EQ(tree.WriteToBytes(), Declaration() +
                                       "\r\n<BRENLOW Version=\"1.1\">"
                                       "\r\n<VIEWER>sparent value"
                                       "\r\n<MaxHeapSize>i1024</MaxHeapSize>"
                                       "\r\n<LANGUAGES>lsDE|sEN</LANGUAGES>"
                                       "\r\n</VIEWER>"
                                       "\r\n</BRENLOW>");
}

TEST(TBLKConnector, EscapesValuesAndAttributes) {
    struct Row { const char* Name; QString Value; QByteArray Content; QByteArray Attribute; };
    const Row rows[] = {
        {"markup characters", "a&b<c>\"'", "a&amp;b&lt;c&gt;&quot;&apos;", "a&amp;b&lt;c&gt;&quot;&apos;"},
        {"non-ASCII as UTF-8", u"Grüße €"_qs, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},
        {"line breaks as references", "a\r\nb\nc", "a&#x0D;&#x0A;b&#x0A;c", "a&#x0D;&#x0A;b&#x0A;c"},
        // A literal tab in an attribute value would read back as a blank.
        {"tab", "a\tb", "a\tb", "a&#x09;b"},
        {"other controls become blanks, tabs too", QString("a") + QChar(1) + "b\tc", "a b c", "a b c"},
        // U+FFFF is not allowed in XML: written as is, it made the whole file unreadable.
        {"non-characters", QString("x") + QChar(0xFFFF), "x\xC2\xBF", "x\xC2\xBF"},
        {"unpaired surrogate", QString("x") + QChar(0xD800), "x\xEF\xBF\xBD", "x\xEF\xBF\xBD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TBLKConnector tree;
        tree.WriteRawString("K", row.Value);
        // Element content and an attribute on the root are checked separately, since their
        // escaping differs.
        EXPECT_EQ(tree.WriteToBytes(), Declaration() + "\r\n<BRENLOW>\r\n<K>" + row.Content + "</K>\r\n</BRENLOW>");
        TBLKConnector attributes;
        attributes.WriteAttribute("", "A", row.Value);
        EXPECT_EQ(attributes.WriteToBytes(), Declaration() + "\r\n<BRENLOW A=\"" + row.Attribute + "\"></BRENLOW>");
        // Until the file is read again, the tree gives back what the program wrote, unchanged.
        EXPECT_EQ(tree.ReadRawString("K", ""), row.Value);
        EXPECT_EQ(attributes.ReadAttribute("", "A"), row.Value);
    }
}

TEST(TBLKConnector, ReadsContentAsTheFormatSays) {
    struct Row { const char* Name; QByteArray Xml; QString Value; };
    const Row rows[] = {
        {"white space only is no value", "<K>  \n </K>", ""},
        {"trailing line feeds go", "<K>sabc\n\n</K>", "sabc"},
        {"leading line feeds go", "<K>\n\nsabc</K>", "sabc"},
        {"inner line feed becomes CR LF", "<K>sa\nb</K>", "sa\r\nb"},
        {"references keep CR LF", "<K>sa&#x0D;&#x0A;b</K>", "sa\r\nb"},
        {"entities", "<K>s&lt;x&amp;&gt;&apos;&quot;</K>", "s<x&>'\""},
        // The parser reports the blank before a reference on its own; readers trim it anyway.
        {"white space before a first reference", "<K> &amp;x</K>", "&x"},
        {"text around a child belongs to the parent", "<K>i5\n<C>sx</C>\n</K>", "i5"},
        // A value starting with U+FEFF lost it: the UTF-8 decoder took it for a byte-order mark.
        {"leading zero-width no-break space", "<K>\xEF\xBB\xBFsx</K>", QChar(0xFEFF) + QString("sx")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TBLKConnector tree;
        QStringList errors;
        // Each row's XML is wrapped in a root. A "<missing>" result would mean the key was not
        // found at all.
        ASSERT_TRUE(tree.LoadFromStream("<?xml version=\"1.0\"?><BRENLOW>" + row.Xml + "</BRENLOW>", errors));
        EXPECT_EQ(tree.ReadRawString("K", "<missing>"), row.Value);
    }
}

TEST(TBLKConnector, AttributeValuesAreDecodedOnce) {
    TBLKConnector tree;
    QStringList errors;
    // "&amp;lt;" stands for the text "&lt;"; decoding twice turned it into "<".
    ASSERT_TRUE(tree.LoadFromStream("<BRENLOW a=\"&amp;lt;\" b=\"x&#x0A;y\" c=\"&quot;\"/>", errors));
    EXPECT_EQ(tree.ReadAttribute("", "a"), "&lt;");
    EXPECT_EQ(tree.ReadAttribute("", "b"), "x\ny");
    EXPECT_EQ(tree.ReadAttribute("", "c"), "\"");
}

TEST(TBLKConnector, SerialisedTreeParsesBackToTheSameBytes) {
    TBLKConnector tree;
    tree.WriteAttribute("", "Version", "1.1");
    tree.WriteAttribute("", "Note", u"ä&<\"'\t\r\n"_qs);
    tree.WriteRawString("A\\B", u"s  Grüße & <Welt> \u4E2D\U0001F600"_qs);
    tree.WriteRawString("A\\C", "sline1\r\nline2");
    tree.WriteRawString("A", "i-7");
    tree.WriteRawString("A\\B\\D", "lsa#007Cb|s#0023|s");
    tree.WriteRawString("E", "");
    // The test writes once, re-parses and writes again. The second bytes must equal the first, so
    // serialising a parsed tree is a fixed point.
    const QByteArray first = tree.WriteToBytes();
    TBLKConnector reread;
    QStringList errors;
    ASSERT_TRUE(reread.LoadFromStream(first, errors)) << errors.join("; ").toStdString();
    EXPECT_EQ(reread.WriteToBytes(), first);
    // The different defaults, "" and "x", make the test fail if either tree lacks the key.
    EXPECT_EQ(reread.ReadRawString("A\\B", ""), tree.ReadRawString("A\\B", "x"));
    EXPECT_EQ(reread.ReadAttribute("", "Note"), tree.ReadAttribute("", "Note"));
}

TEST(TBLKConnector, BadInputIsReportedNotCrashed) {
    struct Row { const char* Name; QByteArray Bytes; };
    const Row rows[] = {
        {"empty", ""},
        {"truncated", "<?xml version=\"1.0\"?>\r\n<BRENLOW>\r\n<A>s"},
        {"not XML", "Hello, world"},
        {"mismatched tags", "<BRENLOW><A></B></BRENLOW>"},
        {"undefined entity", "<BRENLOW>&nbsp;</BRENLOW>"},
        {"invalid UTF-8", "<BRENLOW>\xFF\xFE</BRENLOW>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TBLKConnector tree;
        QStringList errors;
        // Every bad input must give false and exactly one error. The same list must be held in
        // Errorlist, and the tree must still pass CheckInvariance.
        EXPECT_FALSE(tree.LoadFromStream(row.Bytes, errors));
        EXPECT_EQ(errors.size(), 1);
        EXPECT_EQ(errors, tree.Errorlist);
        EXPECT_TRUE(tree.CheckInvariance());
    }
}

TEST(TBLKConnector, FindNodeRefusesKeysWithOuterBackslashes) {
    struct Row { const char* Name; QString Key; QString Message; };
    const Row rows[] = {
        {"trailing", "VIEWER\\", "Der Key darf nicht mit Backslash enden: VIEWER\\ (FastBLKReader)"},
        {"leading", "\\VIEWER", "Der Key darf nicht mit Backslash anfangen: \\VIEWER (FastBLKReader)"},
        {"alone", "\\", "Der Key darf nicht mit Backslash enden: \\ (FastBLKReader)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TBLKConnector tree;
        EXPECT_EQ(AssertionOf([&] { tree.FindNode(row.Key, false); }), row.Message);
    }
}

TEST(TBLKConnector, RefusesSegmentsThatCannotBeElementNames) {
    struct Row { const char* Name; QString Key; QString Message; };
    const Row rows[] = {
        {"blank", "VIEWER\\a b", "TEtkConfigXMLFast: Key darf keine Leerzeichen enthalten: VIEWER\\a b"},
        {"greater", "a>b", "TEtkConfigXMLFast: Key darf kein > Zeichen enthalten: a>b"},
        {"less", "x\\a<b", "TEtkConfigXMLFast: Key darf kein < Zeichen enthalten: x\\a<b"},
        {"leading digit", "VIEWER\\1x", "TEtkConfigXMLFast: Key darf kein 1 Zeichen enthalten: VIEWER\\1x"},
        {"ampersand", "a&b", "TEtkConfigXMLFast: Key darf kein & Zeichen enthalten: a&b"},
        // A segment began with any letter; element names of the format begin with an ASCII one.
        {"non-ASCII letter first", u"VIEWER\\Ärger"_qs, u"TEtkConfigXMLFast: Key darf kein Ä Zeichen enthalten: VIEWER\\Ärger"_qs},
        {"Greek letter first", u"Ωmega"_qs, u"TEtkConfigXMLFast: Key darf kein Ω Zeichen enthalten: Ωmega"_qs},
        {"empty segment", "a\\\\b", "Leere Tagnamen sind nicht zulässig"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TBLKConnector tree;
        QString message;
        try {
            // The message names the first character that is refused, even when it is a digit or a
            // non-ASCII letter at the start of a segment.
            tree.WriteRawString(row.Key, "sx");
        } catch (const EBLKKeyError& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, row.Message);
        // A refused write creates nothing: reading gives the default, and the root stays
        // childless.
        EXPECT_EQ(tree.ReadRawString(row.Key, "default"), "default");
        EXPECT_EQ(tree.RootNode()->ChildCount(), 0) << "nothing may change before the refusal";
    }
}

TEST(TBLKConnector, AcceptsSegmentsThatBeginWithAnASCIILetterOrUnderscore) {
    // Only a segment's first character is restricted. Later ones may be digits, hyphens, dots or
    // non-ASCII letters.
    const QString keys[] = {"VIEWER\\Aerger", "_x", "x_1-2.3", u"VIEWER\\Straße"_qs, u"aÄ"_qs};
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        TBLKConnector tree;
        EXPECT_TRUE(tree.WriteRawString(key, "sx"));
        EXPECT_EQ(tree.ReadRawString(key, "default"), "sx");
    }
}

TEST(TBLKConnector, EditsTheTree) {
    TBLKConnector tree;
    EXPECT_TRUE(tree.WriteRawString("A\\B", "s1"));
    // Writing a value a key already holds reports no change.
    EXPECT_FALSE(tree.WriteRawString("A\\B", "s1"));
    EXPECT_TRUE(tree.WriteRawString("A\\C", ""));  // a created node counts as a change
    EXPECT_TRUE(tree.WriteAttribute("A", "Valid", "true"));
    EXPECT_FALSE(tree.WriteAttribute("A", "Valid", "true"));
    QStringList keys;
    tree.ReadKeys("A", keys);
    EXPECT_EQ(keys, QStringList({"B", "C"}));
    // The test expects true although only A carries the attribute and A\\B\\Z was never created.
    EXPECT_TRUE(tree.ElementsInKeyHasAttribut("A\\B\\Z", "Valid", "true"));
    EXPECT_FALSE(tree.ElementsInKeyHasAttribut("A\\B", "Valid", "false"));
    EXPECT_TRUE(tree.RenameKey("A\\C", "D"));
    EXPECT_TRUE(tree.KeyExists("A\\D"));
    EXPECT_TRUE(tree.DeleteValue("A\\B"));
    // DeleteValue empties the value but keeps the key, so "" comes back instead of the default
    // "x".
    EXPECT_EQ(tree.ReadRawString("A\\B", "x"), "");
    EXPECT_TRUE(tree.Deletekey("A\\B"));
    EXPECT_FALSE(tree.KeyExists("A\\B"));
    EXPECT_TRUE(tree.DeleteSubKeys("A"));
    // Deleting the key "" removes all children, but the root element itself stays.
    EXPECT_TRUE(tree.Deletekey(""));
    EXPECT_EQ(tree.RootNode()->TagName(), "BRENLOW");
    EXPECT_EQ(tree.RootNode()->ChildCount(), 0);
    EXPECT_TRUE(tree.CheckInvariance());
}

// A holds 40 children K0 to K39, then a second K5. Lookups must return the first element of a
// name, both before and after deletes, renames and appends.
TEST(TBLKConnector, LongSiblingListsFindTheFirstNamesakeThroughEdits) {
    TBLKConnector tree;
    QStringList errors;
    QByteArray body;
    for (int i = 0; i < 40; ++i)
        body += "\r\n<K" + QByteArray::number(i) + ">s" + QByteArray::number(i) + "</K" + QByteArray::number(i) + ">";
    body += "\r\n<K5>ssecond</K5>";
    ASSERT_TRUE(tree.LoadFromStream("<?xml version=\"1.0\"?>\r\n<BRENLOW>\r\n<A>" + body + "\r\n</A>\r\n</BRENLOW>", errors));

    EXPECT_EQ(tree.ReadRawString("A\\K5", "-"), "s5");
    EXPECT_EQ(tree.ReadRawString("A\\K39", "-"), "s39");
    EXPECT_TRUE(tree.Deletekey("A\\K5"));
    // With the first K5 gone, the later namesake is found.
    EXPECT_EQ(tree.ReadRawString("A\\K5", "-"), "ssecond");
    EXPECT_TRUE(tree.RenameKey("A\\K7", "Renamed"));
    EXPECT_FALSE(tree.KeyExists("A\\K7"));
    EXPECT_EQ(tree.ReadRawString("A\\Renamed", "-"), "s7");
    // After the rename, a K7 write must create a new node rather than find the renamed one.
    EXPECT_TRUE(tree.WriteRawString("A\\K7", "snew"));
    EXPECT_EQ(tree.ReadRawString("A\\K7", "-"), "snew");
    EXPECT_TRUE(tree.WriteRawString("A\\K40", "s40"));
    EXPECT_EQ(tree.ReadRawString("A\\K40", "-"), "s40");
    EXPECT_TRUE(tree.DeleteSubKeys("A"));
    EXPECT_FALSE(tree.KeyExists("A\\K1"));
    // After DeleteSubKeys, a key of a cleared name is created fresh.
    EXPECT_TRUE(tree.WriteRawString("A\\K1", "sagain"));
    EXPECT_EQ(tree.ReadRawString("A\\K1", "-"), "sagain");
}

// The depth of a tree is the input's: the serialiser and the destructor walked it recursively, so a
// file nested 100 000 levels deep crashed on writing and one nested 1 000 000 levels on reading.
TEST(TBLKConnector, DeepNestingIsParsedWrittenAndFreedWithoutRecursion) {
    // A million levels also holds Nested's reserve within int: 7 000 000 bytes plus slack.
    constexpr int depth = 1000000;
    QStringList errors;
    QByteArray written;
    {
        TBLKConnector tree;
        ASSERT_TRUE(tree.LoadFromStream(Nested(depth), errors));
        EXPECT_TRUE(tree.CheckInvariance());
        // The tree is written inside this scope, so its destructor also runs on the million-level
        // tree before the scope ends.
        written = tree.WriteToBytes();
    }
    QByteArray expected = Declaration() + "\r\n<BRENLOW>";
    // Each level adds "\r\n<a>" (5 bytes) and "\r\n</a>" (6 bytes), so 12 per level is enough.
    expected.reserve(expected.size() + qsizetype(depth) * 12 + 30);
    for (int i = 0; i < depth; ++i)
        expected += "\r\n<a>";
    // The innermost element is a leaf and closes on the same line, so the closing loop starts at
    // 1.
    expected += "sx</a>";
    for (int i = 1; i < depth; ++i)
        expected += "\r\n</a>";
    expected += "\r\n</BRENLOW>";
    EXPECT_TRUE(written == expected) << "the serialisation differs from the layout";

    TBLKConnector reread;
    ASSERT_TRUE(reread.LoadFromStream(written, errors));
    int levels = 0;
    const TBLKNodeElement* node = reread.RootNode();
    // Walks down the first child iteratively and counts the levels below the root.
    while (node->ChildCount() > 0) {
        node = node->Childs().GetValues(0);
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(node->Value(), "sx");
    // Deleting the single top-level "a" must free the whole chain.
    EXPECT_TRUE(reread.Deletekey("a"));
    EXPECT_EQ(reread.RootNode()->ChildCount(), 0);
}

// A file is parsed piece by piece as it is read; pieces end anywhere, inside a tag, a reference or a
// character of several bytes, and the tree and the errors are those of the whole file.
TEST(TBLKConnector, ParsedInPiecesAsIfWhole) {
    TBLKConnector source;
    source.WriteAttribute("", "Note", u"ä&<\"'"_qs);
    source.WriteRawString("A\\B", u"s  Grüße & <Welt> \u4E2D\U0001F600"_qs);
    source.WriteRawString("A\\C", "sline1\r\nline2");
    const QByteArray good = source.WriteToBytes();
    struct TRow {
        const char* Name;
        QByteArray Bytes;
    };
    // Rows cover a good file, the same with a UTF-8 byte-order mark, a truncated copy, invalid
    // UTF-8 and empty input. Each is parsed whole as the reference.
    const TRow rows[] = {{"good", good},
                         {"byte-order mark", "\xEF\xBB\xBF" + good},
                         {"truncated", good.left(good.size() - 5)},
                         {"invalid UTF-8", "<BRENLOW><A>s\xFF\xFE</A></BRENLOW>"},
                         {"empty", ""}};
    for (const TRow& row : rows) {
        TBLKConnector whole;
        QStringList wholeErrors;
        const bool wholeParsed = whole.LoadFromStream(row.Bytes, wholeErrors);
        // Pieces of 1, 2, 3 and 7 bytes split tags, references and multi-byte characters; 64 gives
        // longer runs.
        for (const qsizetype piece : {1, 2, 3, 7, 64}) {
            SCOPED_TRACE(std::string(row.Name) + ", pieces of " + std::to_string(piece));
            TBLKConnector tree;
            // If BeginLoad kept this key, the bytes written would differ from the whole-file tree.
            tree.WriteRawString("Old", "sgone");  // a load starts from an empty tree
            tree.BeginLoad();
            for (qsizetype offset = 0; offset < row.Bytes.size(); offset += piece)
                if (!tree.Feed(row.Bytes.constData() + offset, std::min(piece, row.Bytes.size() - offset)))
                    break;
            QStringList errors;
            EXPECT_EQ(tree.EndLoad(errors), wholeParsed);
            EXPECT_EQ(errors, wholeErrors);
            EXPECT_EQ(tree.WriteToBytes(), whole.WriteToBytes());
            EXPECT_TRUE(tree.CheckInvariance());
        }
    }
}

// The tree keeps what a file held in blocks of its node store: nodes by the thousand, texts by the
// megabyte, a long text in a block of its own. Whatever size, every text reads back as it was.
TEST(TBLKConnector, LargeFilesReadBackWhole) {
    // The leading "s", more than 300 KB of "x" and a final non-ASCII letter. The value and the
    // attribute are checked whole.
    const QString longText = QLatin1Char('s') + QString(300 * 1024, QLatin1Char('x')) + u"ä"_qs;
    TBLKConnector source;
    source.WriteAttribute("Big", "Note", longText);
    // 10 000 keys with non-ASCII values fill many blocks of nodes and texts.
    for (int i = 0; i < 10000; ++i)
        source.WriteRawString(QStringLiteral("Keys\\K%1").arg(i), QStringLiteral("s%1 Wert ü").arg(i));
    source.WriteRawString("Big", longText);
    source.WriteRawString("Last", "sLast");
    const QByteArray bytes = source.WriteToBytes();

    TBLKConnector tree;
    QStringList errors;
    ASSERT_TRUE(tree.LoadFromStream(bytes, errors));
    EXPECT_EQ(tree.ReadRawString("Big", ""), longText);
    EXPECT_EQ(tree.ReadAttribute("Big", "Note"), longText);
    EXPECT_EQ(tree.ReadRawString("Keys\\K0", ""), u"s0 Wert ü"_qs);
    EXPECT_EQ(tree.ReadRawString("Keys\\K9999", ""), u"s9999 Wert ü"_qs);
    EXPECT_EQ(tree.ReadRawString("Last", ""), "sLast");
    // Besides the spot reads, the whole tree must serialise to the same bytes.
    EXPECT_TRUE(tree.WriteToBytes() == bytes) << "the parsed tree serialises differently";
    EXPECT_TRUE(tree.CheckInvariance());
}

// Nodes taken out of the tree are used again for new keys; they must come back empty.
TEST(TBLKConnector, KeysMadeAgainAfterADeleteStartEmpty) {
    TBLKConnector tree;
    QStringList errors;
    // The deleted subtree held a value, an attribute and a child, so reused nodes could carry any
    // of these over.
    ASSERT_TRUE(tree.LoadFromStream("<BRENLOW><A><B x=\"1\">sold<C>sc</C></B></A></BRENLOW>", errors));
    EXPECT_TRUE(tree.Deletekey("A"));
    EXPECT_TRUE(tree.WriteRawString("N\\M\\O\\P", ""));
    for (const QString key : {"N", "N\\M", "N\\M\\O", "N\\M\\O\\P"}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(tree.ReadRawString(key, "missing"), "");
        // The map is pre-filled so the check shows ReadAllAttributes empties its output for a key
        // without attributes.
        TBLKAttributes attributes{{"stale", "x"}};
        tree.ReadAllAttributes(key, attributes);
        EXPECT_TRUE(attributes.empty());
    }
    QStringList keys;
    tree.ReadKeys("N\\M\\O\\P", keys);
    EXPECT_TRUE(keys.isEmpty());
    EXPECT_FALSE(tree.KeyExists("A\\B\\C"));
    EXPECT_TRUE(tree.CheckInvariance());
    // An empty leaf is written as an open and a close tag on one line.
    EXPECT_EQ(tree.WriteToBytes(), Declaration() + "\r\n<BRENLOW>\r\n<N>\r\n<M>\r\n<O>\r\n<P></P>\r\n</O>\r\n</M>\r\n</N>\r\n</BRENLOW>");
}
