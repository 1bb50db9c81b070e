/*
 * Checks the shared-library wrapper against a language library built with the project: loading,
 * looking up exported symbols, unloading, failing on files that are no library, and reading the
 * version a library file states. Each test uses its own TSharedLibrary, and Load must succeed
 * before Symbol can find anything. After Unload, lookups answer null again.
 */
#include "TestSupport.h"
#include "platform/SharedLibrary.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Platform;

namespace {

// The library's GetSPK export returns "EN" and its stated version is the project version, as the
// tests below expect.
const QString Library = QStringLiteral(BL_LANG_DIR "/RQCatalog_lang_en.so");

}  // namespace

TEST(TSharedLibrary, FindsWhatTheLibraryExportsAndNothingElse) {
    TSharedLibrary library;
    ASSERT_TRUE(library.Load(Library));
    EXPECT_TRUE(library.IsLoaded());
    using TGetSPK = const char* (*)();
    // Symbol gives an untyped address, so it must be cast to the function's signature before it
    // can be called.
    const auto getSPK = reinterpret_cast<TGetSPK>(library.Symbol("GetSPK"));
    ASSERT_NE(getSPK, nullptr);
    EXPECT_STREQ(getSPK(), "EN");
    EXPECT_EQ(library.Symbol("Strings"), nullptr);  // internal, not exported
    EXPECT_EQ(library.Symbol("NoSuchFunction"), nullptr);
    library.Unload();
    EXPECT_FALSE(library.IsLoaded());
    // After Unload, a name that was found before answers null, so no address from the unloaded
    // library is handed out.
    EXPECT_EQ(library.Symbol("GetSPK"), nullptr);
}

TEST(TSharedLibrary, FailsWithTheLoadersTextOnFilesThatAreNoLibrary) {
    TTempEnvironment environment;
    struct Row {
        const char* Name;
        QString FileName;
        QByteArray Content;  // written when not empty
    };
    const Row rows[] = {
        {"missing file", environment.FilePath("missing.so"), {}},
        {"text file", environment.FilePath("text.so"), "hello\n"},
        {"relative name of a missing file", "missing-here.so", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Missing-file rows leave Content empty, so no file is written and the loader has nothing
        // to open.
        if (!row.Content.isEmpty())
            WriteBytes(row.FileName, row.Content);
        TSharedLibrary library;
        const TResult result = library.Load(row.FileName);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.Status, TStatus::stFailed);
        EXPECT_FALSE(result.ErrorText.isEmpty());
        EXPECT_FALSE(library.IsLoaded());
    }
}

TEST(TSharedLibrary, FileVersionIsTheOneTheLibraryStates) {
    EXPECT_EQ(SharedLibraryFileVersion(Library), QStringLiteral(BL_PROJECT_VERSION));
    // A file that does not exist gives an empty version rather than an error.
    EXPECT_EQ(SharedLibraryFileVersion(QStringLiteral(BL_LANG_DIR "/none.so")), QString());
}
