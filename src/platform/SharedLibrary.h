// SharedLibrary.h: loads a shared object (dlopen) and looks up its exported functions, as Windows'
// LoadLibrary/GetProcAddress. A library stays loaded until the object is destroyed or Unload() is
// called. Language libraries are never loaded this way: LanguageLibraryFile reads them as data.
// One thread owns an object; nothing throws.
#pragma once
#include <QString>

#include "platform/Result.h"

namespace Platform {

class TSharedLibrary {
public:
    TSharedLibrary() = default;
    ~TSharedLibrary();
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    // Unloads a previous library, then loads FileName with every symbol resolved now and none made
    // visible to other libraries. On failure ErrorText is the loader's own text (dlerror).
    TResult Load(const QString& FileName);
    void Unload();
    bool IsLoaded() const { return FHandle != nullptr; }
    // The address of the exported symbol Name, or nullptr when the library does not export it.
    void* Symbol(const char* Name) const;

private:
    void* FHandle = nullptr;
};

// The file version a library of ours states through its exported "GetFileVersion" ("1.0.0"); empty
// when the file cannot be loaded or exports no version.
QString SharedLibraryFileVersion(const QString& FileName);

}  // namespace Platform
