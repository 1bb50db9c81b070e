/*
 * Tests for the language libraries: Translate and its fallback from the asked language to English
 * to the German source, TBLLPluginManager loading libraries from the program folder and its lang
 * subfolder, reporting files it cannot use, answering numbers out of range and doubling its
 * offset, and TBLCustomTrans lists in a TRANSLATIONS_CUSTOM folder that replace single texts of
 * one library. Each case builds a TLanguageFolder from program libraries or prepared test
 * libraries, installs it, then asks texts; only texts starting with "!!" are looked up. German
 * stays the current language around calls that name a language.
 */
#include "errors/LanguageTestSupport.h"

#include <QStringEncoder>
#include <climits>
#include <vector>

#include "platform/SharedLibrary.h"

namespace {

// A prepared test library named as the library of language xx; in the load-error test it is the
// one lacking a function.
QString Broken() { return TestLibrary("broken", "RQCatalog_lang_xx.so"); }

}  // namespace

TEST(Translate, FallsBackToEnglishThenToTheGermanSource) {
    struct Row {
        const char* Name;
        std::vector<QString> Libraries;
        const char* Language;
        QString Text;
        QString Expected;
    };
    // The three program libraries: German, English and French.
    const std::vector<QString> all = {ProgramLibrary("de"), ProgramLibrary("en"), ProgramLibrary("fr")};
    // German answers the display form, not the source; a language without a library, or whose
    // library lacks the text, falls back to English, and without English to the source with its
    // "!!" removed; a text the German library does not know also loses only its mark.
    const Row rows[] = {
        {"English library", all, "EN", "!!Fehler in Datei:", "Error in file:"},
        {"French library", all, "FR", "!!Fehler in Datei:", "Erreur dans le fichier :"},
        {"language code in lower case", all, "fr", "!!Fehler in Datei:", "Erreur dans le fichier :"},
        {"German shows the display form, not the source", all, "DE",
         "!!Datei %s wird von anderer Anwendung gesperrt und kann nicht gelesen werden",
         "Die Datei %s wird von einer anderen Anwendung gesperrt und kann nicht gelesen werden."},
        {"current language without a library: English", {ProgramLibrary("de"), ProgramLibrary("en")}, "FR",
         "!!Fehler in Datei:", "Error in file:"},
        {"a language nobody ships: English", all, "IT", "!!Es sind keine Änderungen möglich.", "No changes can be made."},
        {"neither the language nor English: the German source", {ProgramLibrary("de")}, "FR",
         "!!Die Projekt-Konfiguration ist durch %s gesperrt", "Die Projekt-Konfiguration ist durch %s gesperrt"},
        {"French library lacking the text: English",
         {ProgramLibrary("de"), ProgramLibrary("en"), TestLibrary("partial", "RQCatalog_lang_fr.so")}, "FR",
         "!!Es sind keine Änderungen möglich.", "No changes can be made."},
        {"French library having the text",
         {ProgramLibrary("de"), ProgramLibrary("en"), TestLibrary("partial", "RQCatalog_lang_fr.so")}, "FR",
         "!!Fehler in Datei:", "Erreur dans le fichier :"},
        {"a text the German library does not know", all, "EN", "!!Gibt es nicht", "Gibt es nicht"},
        {"an unmarked text stays as it is", all, "EN", "Fehler in Datei:", "Fehler in Datei:"},
        {"a mark in the middle stays", all, "EN", "Achtung!!Fehler in Datei:", "Achtung!!Fehler in Datei:"},
        {"no library at all: the text without its mark", {}, "EN", "!!Ruridad wird geladen...", "Ruridad wird geladen..."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TLanguageFolder folder;
        for (const QString& library : row.Libraries)
            folder.AddLibrary(library);
        folder.Install();
        EXPECT_EQ(Translate(row.Text, QString::fromLatin1(row.Language)), row.Expected);
        // Naming a language in Translate makes it current for that call only; DE is current again
        // afterwards.
        EXPECT_EQ(GetLanguage(), "DE");  // the language was current for the call only
        SetLanguage(QString::fromLatin1(row.Language));
        // The same text through SetLanguage must give the same result, so both paths agree,
        // lower-case "fr" included.
        EXPECT_EQ(Translate(row.Text), row.Expected);
    }
}

TEST(Translate, WithoutManagerStripsTheMarkOnly) {
    // No manager is installed here, so Translate strips a leading "!!" and leaves a mark elsewhere
    // as it is.
    EXPECT_EQ(GetPluginManager(), nullptr);
    EXPECT_EQ(Translate("!!Ruridad wird geladen...", "EN"), "Ruridad wird geladen...");
    EXPECT_EQ(Translate("Ruridad!!"), "Ruridad!!");
}

TEST(TBLLPluginManager, LoadsTheFolderThenItsLangSubfolderAndListsTheLanguages) {
    TRecordingPresenter presenter;
    TLanguageFolder folder;
    // The German library lies in the program folder itself, the others in its lang subfolder.
    folder.AddLibrary(ProgramLibrary("de"), "");
    // Windows finds a library whatever the case of its name.
    folder.AddLibrary(ProgramLibrary("en"), "lang", "RQCATALOG_LANG_EN.SO");
    folder.AddLibrary(ProgramLibrary("fr"), "lang");
    // A .txt file with a matching name is not loaded, so the count stays 3.
    folder.Write("lang/RQCatalog_lang_fr.txt", "not a library, not matched");
    const TBLLPluginManager& manager = folder.Install();

    ASSERT_EQ(manager.Count(), 3);
    const std::vector<TAvailableLanguage> languages = AvailableLanguages();
    ASSERT_EQ(languages.size(), 3u);
    // File names are listed in lower case, even the English one installed in upper case.
    const TAvailableLanguage expected[] = {
        {"DE", "Deutsch", "1031", "rqcatalog_lang_de.so"},
        {"EN", "English", "2057", "rqcatalog_lang_en.so"},
        {"FR", "Français", "1036", "rqcatalog_lang_fr.so"},
    };
    for (size_t i = 0; i < languages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(languages[i].SPK, expected[i].SPK);
        EXPECT_EQ(languages[i].FullName, expected[i].FullName);
        EXPECT_EQ(languages[i].SpkId, expected[i].SpkId);
        EXPECT_EQ(languages[i].FileName, expected[i].FileName);
    }
    // The 8-bit facts arrive in the ANSI code page, the display name in UTF-8.
    EXPECT_EQ(manager.GetPluginBySPK("FR")->Description(), "Bibliothèque de langue française");
    EXPECT_EQ(manager.GetPluginBySPK("FR")->Author(), "Brenlow");
    // The manager's version is the file version of the German library.
    EXPECT_EQ(manager.DLLVersion(), Platform::SharedLibraryFileVersion(ProgramLibrary("de")));
    EXPECT_FALSE(manager.DLLVersion().isEmpty());
    // A clean load shows no message.
    EXPECT_TRUE(presenter.Messages().empty());
}

TEST(TBLLPluginManager, DropsALibraryOfAnotherVersionSilently) {
    TRecordingPresenter presenter;
    TLanguageFolder folder;
    folder.AddLibrary(ProgramLibrary("de"));
    folder.AddLibrary(ProgramLibrary("en"));
    // A test library built for another version is dropped without message, and French then falls
    // back to English.
    folder.AddLibrary(TestLibrary("old", "RQCatalog_lang_fr.so"));
    TBLLPluginManager& manager = folder.Install();

    EXPECT_EQ(manager.Count(), 2);
    EXPECT_EQ(manager.GetPluginBySPK("FR"), nullptr);
    EXPECT_EQ(Translate("!!Fehler in Datei:", "FR"), "Error in file:");
    EXPECT_TRUE(presenter.Messages().empty());
}

TEST(TBLLPluginManager, ReportsAFileItCannotUseAndGoesOn) {
    struct Row {
        const char* Name;
        QByteArray Content;     // written as RQCatalog_lang_xx.so; empty: the library lacking a function
        QString ExpectedStart;  // of the message, after the file name in quotes
        bool ExactMessage;
    };
    const Row rows[] = {
        {"not a shared object", "MZ\x90 this is no ELF file", "Error loading Plug-in ", false},
        {"a file of one line break", "\n", "Error loading Plug-in ", false},
        {"a library lacking a function", {}, "Error loading Plug-in-Data ", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TRecordingPresenter presenter;
        TLanguageFolder folder;
        folder.AddLibrary(ProgramLibrary("de"));
        folder.AddLibrary(ProgramLibrary("en"));
        if (row.Content.isEmpty())
            folder.AddLibrary(Broken());
        else
            folder.Write("lang/RQCatalog_lang_xx.so", row.Content);
        const TBLLPluginManager& manager = folder.Install();

        // The message quotes the full path of the file below the program folder's lang folder.
        const QString quoted = u'"' + folder.ProgramDir() + QStringLiteral("/lang/RQCatalog_lang_xx.so\"");
        const std::vector<TPresenterMessage> messages = presenter.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Kind, TPresenterKind::pkError);
        if (row.ExactMessage) {
            EXPECT_EQ(messages[0].Text, row.ExpectedStart + quoted);
        } else {
            // The loader's own text follows: it says what is wrong with the file.
            EXPECT_TRUE(messages[0].Text.startsWith(row.ExpectedStart + quoted + QStringLiteral(", ")))
                << messages[0].Text.toStdString();
            // Longer than the prefix by more than 4, so after ", " the loader adds at least 3
            // characters of its own.
            EXPECT_GT(messages[0].Text.size(), (row.ExpectedStart + quoted).size() + 4);
        }
        // The unusable file is skipped and the two good libraries stay loaded.
        EXPECT_EQ(manager.Count(), 2);  // the others are still there
        EXPECT_EQ(Translate("!!Fehler in Datei:", "EN"), "Error in file:");
    }
}

TEST(TBLLPluginManager, AnswersNumbersOutOfRangeWithTheLanguageCode) {
    TLanguageFolder folder;
    folder.AddProgramLibraries();
    TBLLPluginManager& manager = folder.Install();
    // Number of entries in the tables; the rows probe 0, a negative number, count + 1 and INT_MAX
    // around the valid range starting at 1.
    const int count = manager.GetMaxEntrys();
    ASSERT_GT(count, 0);
    struct Row {
        const char* Name;
        const char* Language;
        int Number;
        QString Expected;
    };
    const Row rows[] = {
        {"zero", "EN", 0, "EN?"},
        {"negative", "EN", -7, "EN?"},
        {"one past the end", "FR", count + 1, "FR?"},
        {"the largest integer", "EN", INT_MAX, "EN?"},
        {"German, past the end, English lacks it too", "DE", count + 1, "DE?"},
        {"no library for the language", "IT", count + 1, "IT??"},
        {"no library for the language: English", "IT", 1, "Loading Ruridad..."},
        {"a number in range", "FR", 1, "Chargement de Ruridad..."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(manager.GetString(QString::fromLatin1(row.Language), row.Number), row.Expected);
    }
    // Text 1 is found by its German form; the search is case-sensitive, and a text still carrying
    // "!!" is not found, giving -1.
    EXPECT_EQ(manager.GetStrIdByString("DE", "Ruridad wird geladen..."), 1);
    EXPECT_EQ(manager.GetStrIdByString("DE", "ruridad wird geladen..."), -1);  // case-sensitive
    EXPECT_EQ(manager.GetStrIdByString("DE", "!!Ruridad wird geladen..."), -1);
}

TEST(TBLLPluginManager, DoublesTheOffsetOnceWhenTheGermanTableReachesIt) {
    // Six texts built for offset 4: the sources lie at 9 to 14, so reading them from 5 on would map
    // the source texts to the wrong numbers.
    TLanguageFolder folder;
    folder.AddLibrary(TestLibrary("offset4", "RQCatalog_lang_de.so"));
    // Installs with a starting offset of 4.
    TBLLPluginManager& manager = folder.Install(4);
    ASSERT_EQ(manager.GetMaxEntrys(), 6);
    EXPECT_EQ(Translate("!!Scheibe", "DE"), "Scheibe 8,4");
    EXPECT_EQ(Translate("!!Welle", "DE"), "Welle 20 mm");
    // Reading the German table doubled the offset from 4 to 8.
    EXPECT_EQ(manager.Offset(), 8);
    // Another library rebuilds the search list over the offset already doubled.
    ASSERT_NE(manager.LoadPlugin(ProgramLibrary("en")), nullptr);
    // The last of the six texts is still mapped right after the rebuild, and the offset is not
    // doubled again.
    EXPECT_EQ(Translate("!!Schraube", "DE"), "Schraube M8");
    EXPECT_EQ(manager.Offset(), 8);
}

TEST(TBLCustomTrans, ReplacesTextsOfItsLibraryOnly) {
    const QString version = Platform::SharedLibraryFileVersion(ProgramLibrary("en"));
    ASSERT_FALSE(version.isEmpty());
    // A list counts if its "#Version" line matches the English library's file version or it has
    // none.
    const QByteArray versionLine = "#Version " + version.toUtf8() + "\n";
    // Encoders for UTF-16 little- and big-endian with a mark, to show the list reader takes the
    // encoding from the mark.
    QStringEncoder toUtf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QStringEncoder toUtf16BigEndian(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom);
    struct Row {
        const char* Name;
        QString Path;  // below the program folder
        QByteArray Content;
        QString Language;
        QString Expected;          // for "!!Fehler in Datei:"
        QString ExpectedUntouched; // for "!!Es sind keine Änderungen möglich."
    };
    const QString cut = QStringLiteral("TRANSLATIONS_CUSTOM/RQCatalog_lang_en.cut");
    // List lines are source, tab, replacement; "<empty>" gives one blank, and empty lines,
    // comments and lines without a tab are skipped, as in the row whose "Es sind keine Änderungen"
    // line has no tab.
    const Row rows[] = {
        {"a replacement", cut, versionLine + "Fehler in Datei:\tTrouble in file:\n", "EN", "Trouble in file:",
         "No changes can be made."},
        {"<empty> shows one blank", cut, versionLine + "Fehler in Datei:\t<empty>\n", "EN", " ", "No changes can be made."},
        {"a list without version takes the library's", cut, "Fehler in Datei:\tTrouble in file:\n", "EN",
         "Trouble in file:", "No changes can be made."},
        {"a list of another version is ignored", cut, "#Version 0.0.1\nFehler in Datei:\tTrouble in file:\n", "EN",
         "Error in file:", "No changes can be made."},
        {"broken lines are skipped", cut,
         "\n# a comment\nno tab in this line\n\r\n" + versionLine +
             "Fehler in Datei:\tTrouble in file:\r\nEs sind keine \xc3\x84nderungen\n",
         "EN", "Trouble in file:", "No changes can be made."},
        {"UTF-16 with byte-order mark", cut,
         toUtf16(QStringLiteral("#Version %1\r\nFehler in Datei:\tProbl\u00e8me \u2013 file:\r\n").arg(version)), "EN",
         QStringLiteral("Probl\u00e8me \u2013 file:"), "No changes can be made."},
        {"UTF-16 big-endian with byte-order mark", cut,
         toUtf16BigEndian(QStringLiteral("#Version %1\nFehler in Datei:\t\u00c4rger:\n").arg(version)), "EN",
         QStringLiteral("\u00c4rger:"), "No changes can be made."},
        {"UTF-8 with byte-order mark", cut, "\xEF\xBB\xBF" + versionLine + "Fehler in Datei:\t\xc3\x84rger:\n", "EN",
         QStringLiteral("\u00c4rger:"), "No changes can be made."},
        {"folder and file name in another case",
         QStringLiteral("translations_custom/rqcatalog_lang_EN.CUT"), versionLine + "Fehler in Datei:\tTrouble:\n", "EN",
         "Trouble:", "No changes can be made."},
        {"the list of the English library leaves French alone", cut, versionLine + "Fehler in Datei:\tTrouble:\n", "FR",
         "Erreur dans le fichier :", "Aucune modification n'est possible."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TLanguageFolder folder;
        folder.AddProgramLibraries();
        // The list is written before Install, so it is in place when the folder is installed.
        folder.Write(row.Path, row.Content);
        folder.Install();
        EXPECT_EQ(Translate("!!Fehler in Datei:", row.Language), row.Expected);
        // A text the list does not name keeps the library's own translation.
        EXPECT_EQ(Translate("!!Es sind keine Änderungen möglich.", row.Language), row.ExpectedUntouched);
    }
}
