/*
 * Tests for TBLError and TBLErrorCascade: how one record renders as a line of type, time, message
 * and data, how a cascade counts and renders its records, copies them from another cascade, saves
 * them to a file and shows them through a presenter. Every rendering test fixes the record times
 * to Stamp, so the expected lines can be exact strings. TLanguageEcho swaps the global text
 * translator for its lifetime, so a test can see which language each text was asked in. File and
 * dialog tests rely on TTempEnvironment for paths and on TRecordingPresenter to capture what would
 * be shown.
 */
#include <QDir>
#include <QStringEncoder>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "errors/BLErrorCascade.h"
#include "errors/_LanguageDLL.h"
#include "util/Exception.h"

using enum TBLErrorTyp;

namespace {

// Fixed time given to records through SetTime, so the "2024-05-06 07:08:09" part of each expected
// line never depends on the clock.
const QDateTime Stamp(QDate(2024, 5, 6), QTime(7, 8, 9));

// Shows which language a text was asked in, as a loaded language library would answer.
class TLanguageEcho {
public:
    // Installs a translator that puts the language current at translation time and a colon before
    // each text, so "Warnung" asked in FR comes out "FR:Warnung"; SetTextTranslator returns the
    // translator it replaced, which is kept for the destructor.
    TLanguageEcho()
        : FPrevious(SetTextTranslator([](const QString& Text) { return GetLanguage() + u':' + TranslateText(Text); })) {}
    ~TLanguageEcho() { SetTextTranslator(FPrevious); }

private:
    // The translator in force before this object, put back on destruction so later tests get the
    // usual translation.
    TTextTranslator FPrevious;
};

// Builds the exact bytes expected from SaveToFile: UTF-16 little-endian, with the byte-order mark
// written before the text.
QByteArray Utf16LEWithBom(const QString& Text) {
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    return encoder.encode(Text);
}

}  // namespace

TEST(TBLError, AsStringRendersTypeTimeMessageAndData) {
    struct Row {
        const char* Name;
        TBLErrorTyp Typ;
        QStringList DataText;
        QStringList DataData;  // empty: DataText are the data lines as they are
        bool ExtInfo;
        QString Expected;
    };
    // The expected strings show the layout: without ExtInfo only the message without its "!!"
    // mark; with it an optional "[type] " prefix (none for etNone), the time, " | ", the message
    // and a space, then each data line followed by a space, so "a","b" give "Datei fehlt a b ".
    const Row rows[] = {
        {"message only", etFehler, {"a"}, {}, false, "Datei fehlt"},
        {"warning with data lines", etWarnung, {"a", "b"}, {}, true, "[Warnung] 2024-05-06 07:08:09 | Datei fehlt a b "},
        {"no type", etNone, {}, {}, true, "2024-05-06 07:08:09 | Datei fehlt "},
        {"info", etInfo, {}, {}, true, "[Info] 2024-05-06 07:08:09 | Datei fehlt "},
        // Pairs only up to the shorter list: the third name has no value.
        {"name and value pairs", etFehler, {"Datei", "Zeile", "Spalte"}, {"Etk.blk", "12"}, true,
         "[Fehler] 2024-05-06 07:08:09 | Datei fehlt  Datei : Etk.blk  Zeile : 12 "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TBLError error;
        // Only the four-argument Init pairs names with values; the three-argument form keeps
        // DataText as the data lines themselves.
        if (row.DataData.isEmpty())
            error.Init(QStringLiteral("!!Datei fehlt"), row.DataText, row.Typ);
        else
            error.Init(QStringLiteral("!!Datei fehlt"), row.DataText, row.Typ, row.DataData);
        error.SetTime(Stamp);
        // An empty language is passed, which the next test shows is taken as English.
        EXPECT_EQ(error.AsString(QString(), row.ExtInfo), row.Expected);
    }
}

TEST(TBLError, EmptyLanguageMeansEnglish) {
    TLanguageEcho echo;
    TBLError error;
    error.Init(QStringLiteral("!!Datei fehlt"), {}, etWarnung);
    error.SetTime(Stamp);
    // Without ExtInfo only the message appears, and its "EN:" prefix shows the empty language
    // became English.
    EXPECT_EQ(error.AsString(QString(), false), QStringLiteral("EN:Datei fehlt"));
    // With ExtInfo the type label goes through the translator too, giving "[FR:Warnung]".
    EXPECT_EQ(error.AsString(QStringLiteral("FR"), true), QStringLiteral("[FR:Warnung] 2024-05-06 07:08:09 | FR:Datei fehlt "));
}

TEST(TBLError, InitStartsAfreshAndArrayFormPairsLikeTheListForm) {
    TBLError error;
    // An id set before Init must be gone afterwards, so Init resets the record rather than adding
    // to it.
    error.SetId(QStringLiteral("old"));
    error.Init(QStringLiteral("x"), {QStringLiteral("n")}, etInfo, {QStringLiteral("v"), QStringLiteral("w")});
    EXPECT_TRUE(error.Id().isEmpty());
    // One name and two values give one line " n : v": pairs stop at the shorter list, and "w" is
    // dropped.
    EXPECT_EQ(error.Data(), QStringList{QStringLiteral(" n : v")});
    // Init stamps the record with a valid time of its own.
    EXPECT_TRUE(error.Time().isValid());
}

TEST(TBLErrorCascade, CountersFollowTheTypes) {
    struct Row { const char* Name; std::vector<TBLErrorTyp> Typs; int Errors; int Warnings; int Infos; };
    // The "mixed" row shows etNone is counted with the infos: one etInfo and one etNone give 2.
    const Row rows[] = {
        {"empty", {}, 0, 0, 0},
        {"mixed", {etFehler, etWarnung, etInfo, etNone, etFehler}, 2, 1, 2},
        {"warnings only", {etWarnung, etWarnung}, 0, 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TBLErrorCascade cascade;
        for (TBLErrorTyp typ : row.Typs)
            cascade.Add(QStringLiteral("t"), QStringList(), typ);
        EXPECT_EQ(cascade.ErrorCount(), row.Errors);
        EXPECT_EQ(cascade.WarningCount(), row.Warnings);
        EXPECT_EQ(cascade.InfoCount(), row.Infos);
        // ContainsError and ContainsWarning must agree with their counters being above zero.
        EXPECT_EQ(cascade.ContainsError(), row.Errors > 0);
        EXPECT_EQ(cascade.ContainsWarning(), row.Warnings > 0);
    }
}

TEST(TBLErrorCascade, LinesCarryPrefixesOnlyWithMessageIdent) {
    TBLErrorCascade cascade;
    cascade.AddWarning(QStringLiteral("!!Achtung"));
    cascade.AddError(QStringLiteral("Kaputt"), {QStringLiteral("d")});
    cascade.Add(QStringLiteral("Hinweis"), QStringList(), etInfo);
    // Times are fixed after adding, so the rendered lines do not depend on when the records were
    // added.
    for (int i = 0; i < cascade.Count(); ++i)
        cascade.GetItems(i)->SetTime(Stamp);

    struct Row { const char* Name; bool Ident; QStringList Expected; };
    // With the message ident on, warnings get "[W] " and errors "[E] " before the line; infos get
    // nothing.
    const Row rows[] = {
        {"without ident", false,
         {"[Warnung] 2024-05-06 07:08:09 | Achtung ", "[Fehler] 2024-05-06 07:08:09 | Kaputt d ",
          "[Info] 2024-05-06 07:08:09 | Hinweis "}},
        {"with ident", true,
         {"[W] [Warnung] 2024-05-06 07:08:09 | Achtung ", "[E] [Fehler] 2024-05-06 07:08:09 | Kaputt d ",
          "[Info] 2024-05-06 07:08:09 | Hinweis "}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        cascade.SetLogWithMsgIdent(row.Ident);
        // The list starts with "old line" to show that GetAsStrings replaces the list's content
        // instead of appending to it.
        QStringList lines{QStringLiteral("old line")};
        cascade.GetAsStrings(lines, QString());
        EXPECT_EQ(lines, row.Expected);
        // AsString joins the lines with no separator and never carries the ident prefixes, so the
        // expectation removes "[W] " and "[E] " from the joined lines.
        EXPECT_EQ(cascade.AsString(QString()), row.Expected.join(QString()).remove(QStringLiteral("[W] ")).remove(QStringLiteral("[E] ")));
    }
    QStringList list{QStringLiteral("kept")};
    cascade.AddToList(list, QString());
    // AddToList appends only the message texts, without mark, type or time, and keeps what the
    // list already held.
    EXPECT_EQ(list, QStringList({"kept", "Achtung", "Kaputt", "Hinweis"}));
}

TEST(TBLErrorCascade, AddCascadeAndAssignCopyRecords) {
    TBLErrorCascade source;
    source.AddError(QStringLiteral("a"));
    source.AddWarning(QStringLiteral("b"));
    TBLErrorCascade target;
    target.AddStrings({QStringLiteral("x")}, etInfo);
    target.Add(source);
    ASSERT_EQ(target.Count(), 3);
    // The copied record is another object than the source's, so Add copies records instead of
    // sharing pointers.
    EXPECT_NE(target.GetItems(1), source.GetItems(0));
    EXPECT_EQ(target.Last()->Text(), QStringLiteral("b"));
    target.Add(target);  // itself: doubles once, no endless loop
    // Three records doubled to six.
    EXPECT_EQ(target.Count(), 6);
    target.Assign(source);
    // Assign drops all six and takes copies of the source's two.
    EXPECT_EQ(target.Count(), 2);
    // An index past the end answers nullptr.
    EXPECT_EQ(target.GetItems(2), nullptr);
}

TEST(TBLErrorCascade, SaveToFileWritesUtf16WithBomAndReplacesTheFile) {
    TTempEnvironment env;
    TBLErrorCascade cascade;
    cascade.AddWarning(QStringLiteral("!!Achtung"));
    cascade.AddError(QStringLiteral("Kaputt \u00e4"));
    cascade.GetItems(0)->SetTime(Stamp);
    cascade.GetItems(1)->SetTime(Stamp);
    const QString file = env.FilePath(QStringLiteral("new/sub/errors.log"));
    WriteBytes(file, QByteArray(4000, 'x'));  // longer than the new content: must not survive
    ASSERT_TRUE(cascade.SaveToFile(file, QString()));
    EXPECT_EQ(ReadBytes(file), Utf16LEWithBom(QStringLiteral("[Warnung] 2024-05-06 07:08:09 | Achtung \r\n"
                                                             "[Fehler] 2024-05-06 07:08:09 | Kaputt \u00e4 \r\n")));
    // The folders on the way to the file do not exist yet; SaveToFile must create them and
    // succeed.
    EXPECT_TRUE(cascade.SaveToFile(env.FilePath(QStringLiteral("missing/folder/e.log")), QString()));
    // An empty file name makes SaveToFile return false.
    EXPECT_FALSE(cascade.SaveToFile(QString(), QString()));
}

TEST(TBLErrorCascade, ShowOpensTheDetailsUnlessAnsweredOk) {
    TBLErrorCascade cascade;
    cascade.AddError(QStringLiteral("Kaputt"));
    cascade.GetItems(0)->SetTime(Stamp);
    const EStreamError error(QStringLiteral("Datei gesperrt"));
    struct Row { const char* Name; int Answer; bool Details; };
    // 7 is the id of the "Details..." button expected below, so both it and any answer other than
    // Ok, here Cancel, must open the details view.
    const Row rows[] = {{"OK", TPresenterAnswer::Ok, false}, {"Details", 7, true},
                        {"closed otherwise", TPresenterAnswer::Cancel, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TRecordingPresenter presenter;
        presenter.ScriptAnswer(row.Answer);
        cascade.Show(QStringLiteral("Fehler beim Lesen"), &error, QStringLiteral("Titel"), QStringLiteral("fehler.log"),
                     QStringLiteral("/daten/logs"));
        const auto messages = presenter.Messages();
        ASSERT_EQ(messages.size(), 1u);
        // The shown text is the caption, "\r\n", then the exception's message.
        EXPECT_EQ(messages[0].Text, QStringLiteral("Fehler beim Lesen\r\nDatei gesperrt"));
        EXPECT_EQ(messages[0].Kind, TPresenterKind::pkError);
        EXPECT_EQ(messages[0].Buttons, (std::vector<TPresenterButton>{{7, QStringLiteral("Details..."), true},
                                                                      {TPresenterAnswer::Ok, QStringLiteral("OK"), true}}));
        EXPECT_EQ(messages[0].DefaultAnswer, TPresenterAnswer::Ok);
        const auto details = presenter.ErrorDetails();
        ASSERT_EQ(details.size(), row.Details ? 1u : 0u);
        if (row.Details) {
            EXPECT_EQ(details[0].Caption, QStringLiteral("Titel"));
            // The details list holds the cascade's lines as rendered with the time and type.
            EXPECT_EQ(details[0].Lines, QStringList{QStringLiteral("[Fehler] 2024-05-06 07:08:09 | Kaputt ")});
            EXPECT_EQ(details[0].InitialDir, QStringLiteral("/daten/logs"));
            EXPECT_EQ(details[0].FileName, QStringLiteral("fehler.log"));
        }
    }
}
