// Every marked text of the program must have a German, an English and a French string: the test
// reads the sources the way the compiler would (comments, escapes, adjacent literals joined) and
// looks each marked text up in the generated libraries.
#include "errors/LanguageTestSupport.h"

#include <QDirIterator>
#include <vector>

namespace {

// Line is 1-based. It is the line on which the first literal of a joined text starts.
struct TMarkedText {
    QString Text;  // without the mark
    int Line = 0;
};

bool IsIdentifierChar(QChar C) { return C.isLetterOrNumber() || C == u'_'; }

// Reads source text the way the compiler does, so a text found here is the text the program passes.
class TLiteralReader {
public:
    explicit TLiteralReader(const QString& Source) : FSource(Source) {}

    // Walks the source once. Comments are skipped before anything else, so quotes inside them
    // never open a string.
    std::vector<TMarkedText> MarkedTexts() {
        std::vector<TMarkedText> result;
        while (FPos < FSource.size()) {
            if (SkipComment())
                continue;
            const QChar c = FSource[FPos];
            // A quote right after a digit is a digit separator, as in 1'000. Taking it for a
            // character literal would swallow everything up to the next quote.
            if (c == u'\'' && !(FPos > 0 && FSource[FPos - 1].isDigit())) {  // not a digit separator
                SkipCharLiteral();
            } else if (c == u'"') {
                // The line is taken before reading, so a text joined from several literals reports
                // the line of its first part.
                const int line = Line();
                QString text = ReadLiteral();
                // Adjacent literals are one string: "a" "b" across lines and comments.
                while (true) {
                    SkipSpaceAndComments();
                    const qsizetype quote = LiteralStartAt(FPos);
                    if (quote < 0)
                        break;
                    FPos = quote;
                    text += ReadLiteral();
                }
                // Only texts that begin with the mark count. The size check leaves out a bare
                // "!!", and " !!x" never matches.
                if (text.startsWith(QLatin1String("!!")) && text.size() > 2)
                    result.push_back({text.mid(2), line});
            } else {
                ++FPos;
            }
        }
        return result;
    }

private:
    // Counts the newlines before FPos, so each call costs time proportional to the position.
    int Line() const { return static_cast<int>(FSource.left(FPos).count(u'\n')) + 1; }

    bool SkipComment() {
        // A line comment stops at the newline without consuming it. An unterminated block comment
        // runs to the end of the source.
        if (FSource.mid(FPos, 2) == u"//") {
            const qsizetype end = FSource.indexOf(u'\n', FPos);
            FPos = end < 0 ? FSource.size() : end;
            return true;
        }
        if (FSource.mid(FPos, 2) == u"/*") {
            const qsizetype end = FSource.indexOf(QLatin1String("*/"), FPos + 2);
            FPos = end < 0 ? FSource.size() : end + 2;
            return true;
        }
        return false;
    }

    // SkipComment in the condition moves FPos itself. The body steps only over a blank, so the
    // character after a comment is never skipped.
    void SkipSpaceAndComments() {
        while (FPos < FSource.size() && (FSource[FPos].isSpace() || SkipComment()))
            if (FPos < FSource.size() && FSource[FPos].isSpace())
                ++FPos;
    }

    void SkipCharLiteral() {
        // A backslash skips the escaped character, so '\'' ends at the right quote. The last step
        // moves past the closing quote.
        for (++FPos; FPos < FSource.size() && FSource[FPos] != u'\''; ++FPos)
            if (FSource[FPos] == u'\\')
                ++FPos;
        ++FPos;
    }

    // Where the quote of a literal starting at Pos is (after a prefix such as u8 or R), or -1.
    qsizetype LiteralStartAt(qsizetype Pos) const {
        // Lets a prefixed literal continue a joined text, as in "a" u8"b". The prefix must be
        // followed directly by the quote.
        for (const char* prefix : {"", "u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"}) {
            const QLatin1String p(prefix);
            if (FSource.mid(Pos, p.size()) == p && Pos + p.size() < FSource.size() && FSource[Pos + p.size()] == u'"')
                return Pos + p.size();
        }
        return -1;
    }

    // FPos is at the opening quote; the identifier before it tells a raw literal.
    QString ReadLiteral() {
        qsizetype start = FPos;
        while (start > 0 && IsIdentifierChar(FSource[start - 1]))
            --start;
        // Raw when the identifier just before the quote ends in R, as in R, u8R or LR.
        const bool raw = FPos > start && FSource[FPos - 1] == u'R';
        ++FPos;
        if (raw) {
            // The delimiter is whatever lies between the quote and '(', and the literal ends at
            // ')' + delimiter + '"'. Example: in R"(!!Roh "bleibt")" the delimiter is empty, so
            // the quotes around bleibt do not end it.
            const qsizetype open = FSource.indexOf(u'(', FPos);
            const QString end = u')' + FSource.mid(FPos, open - FPos) + u'"';
            const qsizetype close = FSource.indexOf(end, open);
            const QString text = FSource.mid(open + 1, close - open - 1);
            FPos = close + end.size();
            return text;
        }
        QString text;
        while (FPos < FSource.size() && FSource[FPos] != u'"') {
            const QChar c = FSource[FPos++];
            if (c != u'\\') {
                text += c;
                continue;
            }
            const QChar e = FSource[FPos++];
            switch (e.unicode()) {
            case 'n': text += u'\n'; break;
            case 't': text += u'\t'; break;
            case 'r': text += u'\r'; break;
            case 'u':
                text += QChar(FSource.mid(FPos, 4).toUShort(nullptr, 16));
                FPos += 4;
                break;
            default: text += e; break;  // \" \\ \'
            }
        }
        // Steps past the closing quote.
        ++FPos;
        return text;
    }

    // A reference: the reader must not outlive the string it was given.
    const QString& FSource;
    qsizetype FPos = 0;
};

}  // namespace

TEST(LanguageTables, SourceReaderFindsMarkedTextsAsTheCompilerSeesThem) {
    struct Row {
        const char* Name;
        QString Source;
        QStringList Expected;
    };
    const Row rows[] = {
        {"plain literal", R"(f("!!Hallo");)", {"Hallo"}},
        {"QStringLiteral and u prefix", R"(QStringLiteral("!!Eins"); x = u"!!Zwei";)", {"Eins", "Zwei"}},
        {"adjacent literals across lines and comments", "T(\"!!Teil eins, \" // note\n   \"Teil zwei\");",
         {"Teil eins, Teil zwei"}},
        {"escapes", R"(f("!!Sag \"Ja\"\tdann\\weiter");)", {"Sag \"Ja\"\tdann\\weiter"}},
        {"unmarked and mark-only texts are no entries", R"(f("Hallo"); g("!!"); h(" !!x");)", {}},
        {"marks in comments are none", "// \"!!Deutsch\"\n/* \"!!Englisch\" */ f(\"!!Echt\");", {"Echt"}},
        {"a quote in a character literal starts no string", R"(c = '"'; f("!!Nach"); d = 1'000;)", {"Nach"}},
        {"raw literal", R"x(f(R"(!!Roh "bleibt")");)x", {"Roh \"bleibt\""}},
        {"placeholders stay as written", R"(Translate("!!Datei %1 von %s").arg(x);)", {"Datei %1 von %s"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        QStringList found;
        for (const TMarkedText& text : TLiteralReader(row.Source).MarkedTexts())
            found << text.Text;
        EXPECT_EQ(found, row.Expected);
    }
}

TEST(LanguageTables, EveryMarkedTextOfTheProgramHasItsTranslations) {
    TLanguageFolder folder;
    folder.AddProgramLibraries();
    TBLLPluginManager& manager = folder.Install();
    // de, en and fr were all loaded.
    ASSERT_EQ(manager.Count(), 3);

    int texts = 0;
    // Scans every .cpp and .h file below the source folder, subfolders included.
    QDirIterator files(QStringLiteral(BL_SOURCE_DIR), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString fileName = files.next();
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
        const QString source = QString::fromUtf8(file.readAll());
        for (const TMarkedText& text : TLiteralReader(source).MarkedTexts()) {
            ++texts;
            const QString place = QStringLiteral("%1:%2: \"%3\"").arg(fileName).arg(text.Line).arg(text.Text);
            // The German text is the key. A number of 0 or less means it is not in the German
            // table.
            const int number = manager.GetStrIdByString("DE", text.Text);
            if (number <= 0) {
                ADD_FAILURE() << place.toStdString() << " is missing from the German table (de.txt)";
                continue;
            }
            // The number found in German is looked up in each language, and an empty string counts
            // as missing.
            for (const char* code : {"DE", "EN", "FR"}) {
                if (manager.GetPluginBySPK(code)->ResourceString(number).isEmpty())
                    ADD_FAILURE() << place.toStdString() << " has no " << code << " text";
            }
        }
    }
    // Fails if the scan found nothing, so a wrong source folder cannot pass unnoticed.
    EXPECT_GT(texts, 0) << "no marked text found below " BL_SOURCE_DIR;
}
