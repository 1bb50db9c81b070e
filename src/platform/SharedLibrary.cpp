/*
 * Wraps dlopen, dlsym and dlclose around one owned handle; Load always drops any earlier library
 * first, and SharedLibraryFileVersion loads a file only long enough to call its exported
 * GetFileVersion.
 */
#include "platform/SharedLibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace Platform {

TSharedLibrary::~TSharedLibrary() { Unload(); }

TResult TSharedLibrary::Load(const QString& FileName) {
    // Unloading first means a failed Load leaves the object with no library rather than the
    // previous one.
    Unload();
    // A name without "/" would be searched along the library path; ours always name a file.
    QString path = FileName;
    if (!path.contains(u'/'))
        path.prepend(QLatin1String("./"));
    FHandle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (FHandle)
        return TResult::Ok();
    const char* error = dlerror();
    return TResult::Failure(TStatus::stFailed, error ? QString::fromLocal8Bit(error) : QStringLiteral("dlopen failed"));
}

void TSharedLibrary::Unload() {
    if (FHandle)
        dlclose(FHandle);
    FHandle = nullptr;
}

void* TSharedLibrary::Symbol(const char* Name) const {
    return FHandle ? dlsym(FHandle, Name) : nullptr;
}

QString SharedLibraryFileVersion(const QString& FileName) {
    TSharedLibrary library;
    if (!library.Load(FileName))
        return {};
    using TGetFileVersion = const char* (*)();
    const auto getFileVersion = reinterpret_cast<TGetFileVersion>(library.Symbol("GetFileVersion"));
    const char* version = getFileVersion ? getFileVersion() : nullptr;
    // The string is converted to a QString before library is destroyed on return, which unloads
    // the code that owns the returned text.
    return version ? QString::fromUtf8(version) : QString();
}

}  // namespace Platform
