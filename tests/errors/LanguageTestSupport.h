// LanguageTestSupport.h: a program folder in a temporary environment with chosen language libraries
// copied in, and a plug-in manager installed over it for the lifetime of the object. The libraries
// are the ones the build generates (BL_LANG_DIR) and the test variants (BL_TEST_LANG_DIR).
#pragma once
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

#include "TestSupport.h"
#include "errors/BLL_PluginMan.h"
#include "errors/_LanguageDLL.h"

// A library the program ships ("de", "en", "fr").
inline QString ProgramLibrary(const char* Code) {
    return QStringLiteral(BL_LANG_DIR "/RQCatalog_lang_%1.so").arg(QLatin1String(Code));
}
// A test library: Variant is its folder below BL_TEST_LANG_DIR ("old", "partial", "offset4", "broken").
inline QString TestLibrary(const char* Variant, const char* Name) {
    return QStringLiteral(BL_TEST_LANG_DIR "/%1/%2").arg(QLatin1String(Variant), QLatin1String(Name));
}

class TLanguageFolder {
public:
    TLanguageFolder() { QDir().mkpath(ProgramDir()); }
    ~TLanguageFolder() {
        FManager.reset();  // uninstalls itself
        SetLanguage(QStringLiteral("DE"));
    }

    QString ProgramDir() const { return FEnvironment.FilePath(QStringLiteral("catalog")); }

    // Copies Library into SubDir of the program folder ("" the folder itself) as TargetName (default:
    // its own name).
    void AddLibrary(const QString& Library, const QString& SubDir = QStringLiteral("lang"), QString TargetName = {}) {
        if (TargetName.isEmpty())
            TargetName = QFileInfo(Library).fileName();
        const QString folder = SubDir.isEmpty() ? ProgramDir() : ProgramDir() + u'/' + SubDir;
        QDir().mkpath(folder);
        ASSERT_TRUE(QFile::copy(Library, folder + u'/' + TargetName)) << Library.toStdString();
    }
    void AddProgramLibraries() {
        for (const char* code : {"de", "en", "fr"})
            AddLibrary(ProgramLibrary(code));
    }
    // Writes Bytes to the file at Path below the program folder.
    void Write(const QString& Path, const QByteArray& Bytes) { WriteBytes(ProgramDir() + u'/' + Path, Bytes); }

    // A manager over the program folder, installed (libraries loaded, language list filled).
    TBLLPluginManager& Install(int Offset = 4000) {
        FManager = std::make_unique<TBLLPluginManager>();
        FManager->SetFileName(QStringLiteral("RQCatalog_"));
        FManager->SetProgramDir(ProgramDir());
        FManager->SetOffset(Offset);
        SetPluginManager(FManager.get());
        return *FManager;
    }

private:
    TTempEnvironment FEnvironment;
    std::unique_ptr<TBLLPluginManager> FManager;
};
