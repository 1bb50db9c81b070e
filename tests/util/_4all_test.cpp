/*
 * Tests for the text-conversion and container utilities. They cover the integer parser and its
 * error text, DollarHex8 output read back through that parser, and TIntList's string form, edits
 * and bounds checks. They also cover TMapStrToStr and TMapStrToInt ordering, lookup, copying, and
 * stream and file persistence. Most tests loop over a table of rows under SCOPED_TRACE, so a
 * failing expectation names its row. The local Pairs helper flattens a map to "key=value" strings
 * in index order, so a single comparison checks both the content and the order.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <limits>

#include "TestSupport.h"
#include "util/Exception.h"
#include "util/Streams.h"
#include "util/_4all.h"

namespace {

// Reads the map by index through GetValueByIndex, so the list follows the map's own order (sorted
// or insertion). The ordering tests depend on that.
QStringList Pairs(const TMapStrToStr& Map) {
    QStringList result;
    for (int i = 0; i < Map.Count(); ++i) {
        QString key;
        QString value;
        Map.GetValueByIndex(i, key, value);
        result << key + "=" + value;
    }
    return result;
}

}  // namespace

TEST(StrToInt, AcceptsTheToolkitsIntegerTextOnly) {
    // Value matters only when Valid is true; rows that must be rejected carry 0.
    struct Row {
        const char* Text;
        bool Valid;
        qint32 Value;
    };
    // The rows fix several rules. Leading blanks are accepted, but a trailing blank or a tab is
    // not. Hexadecimal needs '$' or 0x/0X. A value above 32 bits is rejected, while 0xFFFFFFFF
    // wraps to -1. A sign may come before '$', so "-$10" is -16.
    const Row rows[] = {
        {"42", true, 42},
        {"-17", true, -17},
        {"+5", true, 5},
        {"   7", true, 7},
        {"2147483647", true, std::numeric_limits<qint32>::max()},
        {"-2147483648", true, std::numeric_limits<qint32>::min()},
        {"$1F", true, 31},
        {"0x10", true, 16},
        {"0XfF", true, 255},
        {"0xFFFFFFFF", true, -1},
        {"-$10", true, -16},
        {"2147483648", false, 0},
        {"0x100000000", false, 0},
        {"7 ", false, 0},
        {"", false, 0},
        {"0x", false, 0},
        {"-", false, 0},
        {"1.5", false, 0},
        {"12a", false, 0},
        {"\t3", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Text);
        // Starts from a nonzero value so that a parser reporting success without storing its
        // result fails the valid rows. Invalid rows do not check the value.
        qint32 value = 12345;
        EXPECT_EQ(TryStrToInt(QString(row.Text), value), row.Valid);
        if (row.Valid) {
            EXPECT_EQ(value, row.Value);
            EXPECT_EQ(StrToInt(row.Text), row.Value);
        } else {
            try {
                StrToInt(row.Text);
                FAIL() << "accepted";
            } catch (const EConvertError& e) {
                // The message quotes the input as given, so "12a" gives "'12a' is not a valid
                // integer value".
                EXPECT_EQ(e.Message(), QString("'%1' is not a valid integer value").arg(row.Text));
            }
        }
    }
}

TEST(DollarHex8, WritesWhatStrToIntReadsBack) {
    // DollarHex8 writes '$' and eight uppercase hex digits with leading zeros. 0x80070003 and
    // 0xFFFFFFFF are above qint32's maximum, so they read back as negative numbers.
    const std::pair<quint32, const char*> rows[] = {{0, "$00000000"}, {0x1F, "$0000001F"}, {0x80070003, "$80070003"}, {0xFFFFFFFF, "$FFFFFFFF"}};
    for (const auto& [value, text] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DollarHex8(value), QString::fromLatin1(text));
        qint32 read = 0;
        ASSERT_TRUE(TryStrToInt(DollarHex8(value), read));
        // The cast undoes the sign: "$FFFFFFFF" reads as -1, and -1 cast to quint32 is 0xFFFFFFFF
        // again.
        EXPECT_EQ(static_cast<quint32>(read), value);
    }
}

TEST(TIntList, SetAsStringKeepsNonEmptyPiecesInOrder) {
    struct Row {
        const char* Name;
        QString Text;
        QString Expected;
    };
    const Row rows[] = {
        {"plain", "1;2;3", "1;2;3"},
        {"empty pieces are skipped", ";1;;2;", "1;2"},
        {"negative and zero", "-7;0", "-7;0"},
        {"hexadecimal pieces", "$10;0x20", "16;32"},
        {"empty text", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TIntList list;
        // The 99 added first must be gone after SetAsString in every row, including "empty text",
        // so SetAsString replaces the list rather than appending.
        list.Add(99);
        list.SetAsString(";", row.Text);
        EXPECT_EQ(list.GetAsString(";"), row.Expected);
    }
}

TEST(TIntList, SetAsStringRaisesOnBadText) {
    TIntList list;
    // Nothing was added beforehand, yet "1" survives the throw at "x". Pieces before the bad one
    // stay in the list.
    EXPECT_THROW(list.SetAsString(",", "1,x,3"), EConvertError);
    EXPECT_EQ(list.GetAsString(","), "1");
}

TEST(TIntList, MaxMinAndSortOverTheValues) {
    TIntList list;
    // On an empty list the results are the extreme opposite limits, the starting values of a
    // running maximum and minimum.
    EXPECT_EQ(list.GetMax(), std::numeric_limits<qint32>::min());
    EXPECT_EQ(list.GetMin(), std::numeric_limits<qint32>::max());
    list.SetAsString(",", "5,-3,12,0,-3");
    EXPECT_EQ(list.GetMax(), 12);
    EXPECT_EQ(list.GetMin(), -3);
    // Sort keeps duplicates (-3 twice), and GetAsString joins with whatever separator it is given.
    list.Sort();
    EXPECT_EQ(list.GetAsString(" "), "-3 -3 0 5 12");
}

TEST(TIntList, EditsAndComparisons) {
    TIntList list;
    // Add returns the index of the new element.
    EXPECT_EQ(list.Add(10), 0);
    EXPECT_EQ(list.Add(30), 1);
    // Insert(1, 20) puts 20 between 10 and 30, then SetInts(0, 5) overwrites the 10.
    list.Insert(1, 20);
    list.SetInts(0, 5);
    EXPECT_EQ(list.GetAsString(","), "5,20,30");
    EXPECT_EQ(list.IndexOf(30), 2);
    EXPECT_EQ(list.IndexOf(10), -1);

    // Appending the list to itself doubles it exactly once, from three to six items.
    list.AddIntList(list);
    EXPECT_EQ(list.GetAsString(","), "5,20,30,5,20,30");

    TIntList other;
    other.SetAsString(",", "5,20,30,5,20,30");
    EXPECT_TRUE(list.Equals(other));
    // Equals fails on a shorter list, and also on a list of the same length whose last item
    // differs (31 instead of 30).
    other.Delete(5);
    EXPECT_FALSE(list.Equals(other));
    other.Add(31);
    EXPECT_FALSE(list.Equals(other));

    // With six items, index 6 is out of range for GetInts and Delete, and -1 is out of range for
    // SetInts. Insert at 7 raises as well.
    EXPECT_THROW(list.GetInts(6), EListError);
    EXPECT_THROW(list.SetInts(-1, 0), EListError);
    EXPECT_THROW(list.Insert(7, 0), EListError);
    EXPECT_THROW(list.Delete(6), EListError);
}

TEST(TMapStrToStr, KeyValueListReplacesSeparatorsInsideKeysAndValues) {
    TMapStrToStr map;
    // Each pair is written as key, separator, value, separator. A separator inside a key or a
    // value becomes '_', so the output still splits into the right pieces.
    map.SetValue("k", "v;w");
    EXPECT_EQ(map.GetAsKeyValueList(";"), "k;v_w;");
    map.SetValue("a;b", "");
    // "a_b" comes before "k" because a map created without SetSorted keeps its keys sorted.
    EXPECT_EQ(map.GetAsKeyValueList(";"), "a_b;;k;v_w;");
}

TEST(TMapStrToStr, SetAsKeyValueListTakesPiecesPairwise) {
    struct Row {
        const char* Name;
        QString Text;
        QStringList Expected;
    };
    const Row rows[] = {
        {"trailing separator", "k;v;a;b;", {"a=b", "k=v"}},
        {"unpaired last piece ignored", "k;v;lonely", {"k=v"}},
        {"empty values and keys", ";x;y;;", {"=x", "y="}},
        {"a later pair replaces the value", "k;1;k;2;", {"k=2"}},
        {"empty text", "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TMapStrToStr map;
        // None of the expected lists contains "old", so SetAsKeyValueList clears the map first. In
        // ";x;y;;" the pieces pair up as (""/"x") and ("y"/"").
        map.SetValue("old", "x");
        map.SetAsKeyValueList(";", row.Text);
        EXPECT_EQ(Pairs(map), row.Expected);
    }
}

TEST(TMapStrToStr, SortedMapsOrderKeysUnsortedKeepInsertionOrder) {
    struct Row {
        const char* Name;
        bool Sorted;
        QStringList Expected;
    };
    const Row rows[] = {
        {"sorted", true, {"B=2", "a=1", "c=3"}},
        {"unsorted", false, {"c=3", "a=1", "B=2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TMapStrToStr map;
        // "a" is set twice. In the unsorted row it stays in second place, so replacing a value
        // does not move its key. In the sorted row "B" comes before "a", so sorting compares
        // case-sensitively.
        map.SetSorted(row.Sorted);
        map.SetValue("c", "3");
        map.SetValue("a", "0");
        map.SetValue("B", "2");
        map.SetValue("a", "1");
        EXPECT_EQ(Pairs(map), row.Expected);
        EXPECT_EQ(map.GetValueByKey("a", "none"), "1");
        EXPECT_EQ(map.GetValueByKey("A", "none"), "none");  // keys keep their case
        EXPECT_EQ(map.GetKey(map.IndexOf("B")), "B");
        EXPECT_EQ(map.IndexOf("b"), -1);
        // RecordExists needs both the key and the value to match.
        EXPECT_TRUE(map.RecordExists("c", "3"));
        EXPECT_FALSE(map.RecordExists("c", "4"));
        EXPECT_FALSE(map.RecordExists("d", ""));
    }
}

TEST(TMapStrToStr, DeleteAssignAndEquals) {
    TMapStrToStr map;
    map.SetSorted(false);
    map.SetValue("x", "1");
    map.SetValue("y", "2");
    map.SetValue("z", "3");
    // An out-of-range index or an absent key is ignored here, whereas TIntList.Delete raises.
    map.Delete(7);
    map.Delete(-1);
    map.Delete("missing");
    map.Delete("y");
    EXPECT_EQ(Pairs(map), QStringList({"x=1", "z=3"}));

    TMapStrToStr copy;
    copy.SetValue("old", "o");
    // Assign drops the target's own pair "old" and also copies the unsorted setting.
    copy.Assign(map);
    EXPECT_FALSE(copy.Sorted());
    EXPECT_EQ(Pairs(copy), Pairs(map));
    EXPECT_TRUE(copy.Equals(map));

    TMapStrToStr sorted;
    sorted.SetValue("z", "3");
    sorted.SetValue("x", "1");
    // Equals compares the sets of pairs, so a sorted map and an unsorted map can be equal.
    EXPECT_TRUE(sorted.Equals(map));  // the same pairs in another order
    sorted.SetValue("x", "2");
    EXPECT_FALSE(sorted.Equals(map));

    copy.SetValue("x", "changed");
    EXPECT_EQ(map.GetValueByKey("x", ""), "1");  // the copy owns its own values
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
    // Reading a key from an empty map raises EListError.
    EXPECT_THROW(copy.GetKey(0), EListError);
}

TEST(TMapStrToStr, StreamsHoldUtf16TextWithSeparatorThree) {
    TMapStrToStr map;
    map.SetValue("k", QString::fromUtf8("\xC3\xA4"));
    TMemoryStream stream;
    // The 64 bytes written first do not appear in the expected bytes, so SaveToStream replaces
    // earlier content. Each key and value is followed by a 16-bit 3, all low byte first: 8 bytes
    // for two one-character strings.
    const QByteArray longer(64, 'z');
    stream.WriteBuffer(longer.constData(), longer.size());
    map.SaveToStream(stream);
    EXPECT_EQ(QByteArray(stream.Memory(), stream.Size()), QByteArray("k\0\3\0\xE4\0\3\0", 8));

    TMapStrToStr loaded;
    // Loads from the same stream with no seek in between, and must get the same pairs back.
    loaded.LoadFromStream(stream);
    EXPECT_TRUE(loaded.Equals(map));
}

TEST(TMapStrToStr, FilesRoundTripAndMissingFilesRaise) {
    TTempEnvironment environment;
    const QString path = environment.FilePath("map.dat");
    TMapStrToStr map;
    // A newline inside a value and an empty key must both survive the file format.
    map.SetValue("Name", "Wert mit\nZeilenumbruch");
    map.SetValue("", "leer");
    map.SaveToFile(path);
    map.SetValue("Name", "short");
    // Saving a shorter value over the longer one checks that no bytes of the first file are left
    // behind.
    map.SaveToFile(path);

    TMapStrToStr loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(Pairs(loaded), Pairs(map));

    // A missing file raises EStreamError, and its message names the file.
    try {
        loaded.LoadFromFile(environment.FilePath("missing.dat"));
        FAIL() << "missing file accepted";
    } catch (const EStreamError& e) {
        EXPECT_TRUE(e.Message().contains("missing.dat")) << e.what();
    }
}

TEST(TMapStrToInt, StoresIntegersUnderSortedKeys) {
    TMapStrToInt map;
    // SetValue returns the key's sorted index. "b" is at 0, then "a" is inserted at 0, so updating
    // "b" reports index 1.
    EXPECT_EQ(map.SetValue("b", 2), 0);
    EXPECT_EQ(map.SetValue("a", 1), 0);
    EXPECT_EQ(map.SetValue("b", 20), 1);
    EXPECT_EQ(map.Count(), 2);

    qint32 value = 0;
    EXPECT_TRUE(map.GetValue("b", value));
    EXPECT_EQ(value, 20);
    // Key lookup here is case-sensitive too.
    EXPECT_FALSE(map.GetValue("B", value));
    QString key;
    map.GetValueByIndex(0, key, value);
    EXPECT_EQ(key, "a");
    EXPECT_EQ(value, 1);
    EXPECT_EQ(map.GetKeys().Count(), 2);
    EXPECT_EQ(map.GetKeys()[1], "b");

    map.GetKeys().Add("c");  // a key without a value object reads as 0
    EXPECT_TRUE(map.GetValue("c", value));
    EXPECT_EQ(value, 0);

    // DeleteValue ignores an absent key, but Delete with index 5 raises. After removing "a" and
    // index 0 ("b"), only "c" is left.
    map.DeleteValue("a");
    map.DeleteValue("missing");
    map.Delete(0);
    EXPECT_EQ(map.GetKeys()[0], "c");
    EXPECT_THROW(map.Delete(5), EListError);
    map.Clear();
    EXPECT_EQ(map.Count(), 0);
}
