// Language libraries are read as data files: a library planted beside the program never runs its
// code in the launcher, and a damaged file is refused with the loader's message.
#include "errors/LanguageTestSupport.h"

#include <QFile>
#include <QFileInfo>

#include "platform/LanguageLibraryFile.h"

// Each row plants a library in the program folder beside the shipped de and en libraries. Loading
// must never run the library's constructor.
TEST(LanguageLibraryFile, APlantedLibraryIsReadOrRefusedButNeverRun) {
    struct Row {
        const char* Name;
        QString Library;
        QString Target;
        bool Refused;
    };
    const Row rows[] = {
        // Loading it as code ran its constructor before anything could refuse it.
        {"functions but no language table: refused", TestLibrary("planted", "RQCatalog_lang_xx.so"),
         QStringLiteral("RQCatalog_lang_xx.so"), true},
        {"a valid language table: read", TestLibrary("planted_table", "RQCatalog_lang_xy.so"),
         QStringLiteral("RQCatalog_lang_xy.so"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TRecordingPresenter presenter;
        TLanguageFolder folder;
        // PlantedConstructor creates this file if its code ever runs, so the file existing
        // afterwards proves the library ran.
        const QString mark = folder.ProgramDir() + QStringLiteral("/planted-code-ran");
        // The planted constructor reads its target from this variable. It is cleared right after
        // Install, so it cannot reach later tests.
        qputenv("BL_PLANTED_MARK", QFile::encodeName(mark));
        folder.AddLibrary(ProgramLibrary("de"));
        folder.AddLibrary(ProgramLibrary("en"));
        // An empty SubDir copies the file into the program folder itself, not into its "lang"
        // subfolder.
        folder.AddLibrary(row.Library, QString());  // beside the program, where anyone may drop one
        const TBLLPluginManager& manager = folder.Install();
        qunsetenv("BL_PLANTED_MARK");
        EXPECT_FALSE(QFileInfo::exists(mark)) << "the library's code ran";
        if (row.Refused) {
            ASSERT_EQ(presenter.Messages().size(), 1u);
            EXPECT_EQ(presenter.Messages()[0].Text,
                      QStringLiteral("Error loading Plug-in-Data \"") + folder.ProgramDir() + u'/' + row.Target + u'"');
            // Only the two shipped libraries are counted: a refused library is not added.
            EXPECT_EQ(manager.Count(), 2);
        } else {
            EXPECT_TRUE(presenter.Messages().empty());
            ASSERT_NE(manager.GetPluginBySPK(QStringLiteral("XY")), nullptr);
            // The table is read as data and used: "!!Vorwärts" in XY yields that table's string.
            EXPECT_EQ(Translate(QStringLiteral("!!Vorwärts"), QStringLiteral("XY")), QStringLiteral("Vorwärts-XY"));
        }
    }
}

TEST(LanguageLibraryFile, DamagedFilesAreRefusedWithTheirFault) {
    QFile library(ProgramLibrary("en"));
    ASSERT_TRUE(library.open(QIODevice::ReadOnly));
    const QByteArray good = library.readAll();
    Platform::TLanguageLibraryData data;
    ASSERT_TRUE(Platform::ParseLanguageLibrary(good, data));
    EXPECT_EQ(data.SPK, "EN");
    EXPECT_EQ(data.FileVersion, BL_PROJECT_VERSION);
    EXPECT_GT(data.MaxEntry, 100);
    EXPECT_FALSE(data.Strings.value(4).isEmpty());

    // The language table is found by its magic bytes. The damaged variants below are made at
    // offsets relative to it.
    const qsizetype magic = good.indexOf(QByteArray(Platform::LanguageTableMagic, sizeof Platform::LanguageTableMagic));
    ASSERT_GT(magic, 0);
    // Copies the good bytes and overwrites a stretch at Offset with the same number of bytes, so
    // the file length stays the same.
    const auto changed = [&](qsizetype Offset, const QByteArray& Bytes) {
        QByteArray bytes = good;
        bytes.replace(Offset, Bytes.size(), Bytes);
        return bytes;
    };
    struct Row { const char* Name; QByteArray Bytes; Platform::TLanguageFileFault Fault; };
    using enum Platform::TLanguageFileFault;
    // lffNoLibrary covers bytes that cannot be read as a library file at all. lffNoData covers a
    // readable file whose language table is missing or damaged.
    const Row rows[] = {
        {"empty", QByteArray(), lffNoLibrary},
        {"text", QByteArray("Kein Programm"), lffNoLibrary},
        {"cut after the header", good.left(64), lffNoLibrary},
        {"section table beyond the end", changed(0x28, QByteArray("\xff\xff\xff\x7f\0\0\0\0", 8)), lffNoLibrary},
        {"cut in the middle", good.left(good.size() / 2), lffNoLibrary},
        {"another magic", changed(magic, "XXXXXXXX"), lffNoData},
        {"a text longer than the table", changed(magic + 16, QByteArray("\xff\xff\xff\x7f", 4)), lffNoData},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const Platform::TLanguageLibraryRead read = Platform::ParseLanguageLibrary(row.Bytes, data);
        // On failure, the loader's own text is printed next to the wrong fault.
        EXPECT_EQ(read.Fault, row.Fault) << read.ErrorText.toStdString();
        // Every fault must carry a message, since the loader shows that message to the user.
        EXPECT_FALSE(read.ErrorText.isEmpty());
    }
}
