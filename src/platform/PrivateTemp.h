// PrivateTemp.h: private folders for temporary files. Windows gives each user a temporary folder of
// their own; /tmp is shared with every user, who may plant links or files under any name they can
// guess. So temporary files go into a folder from mkdtemp (mode 0700) and are created with
// O_EXCL|O_NOFOLLOW, and a folder found already existing is used only when it is our own.
// The process's folder is created once, on first use, from any thread; it is removed at normal exit.
// Nothing throws: failures come back as a TResult.
#pragma once
#include <QFile>
#include <QString>

#include "platform/Result.h"

namespace Platform {

// Whether a folder found already existing (the runtime folder /tmp/bl-<uid>) may be used: a real
// folder, not a link, that belongs to the effective user and that nobody else can write to.
// stNotFound when it is missing, stAccessDenied with the reason when it may not be used.
TResult CheckOwnPrivateFolder(const QString& Folder);

// A new folder with an unguessable name (mode 0700) in Parent, removed with everything in it by the
// destructor. Links inside are removed, never followed.
class TPrivateTempFolder {
public:
    explicit TPrivateTempFolder(const QString& Parent);
    ~TPrivateTempFolder();
    TPrivateTempFolder(const TPrivateTempFolder&) = delete;
    TPrivateTempFolder& operator=(const TPrivateTempFolder&) = delete;

    const TResult& Status() const { return FStatus; }
    QString Path() const { return FPath; }  // empty when the folder could not be created

    // Creates the new file Name (a plain name, mode 0600) in the folder and opens File on it for
    // reading and writing. Fails when anything, a planted link included, already has that name.
    // File is opened on the created descriptor, so its fileName() is empty: the path is Path()/Name.
    TResult CreateNewFile(const QString& Name, QFile& File) const;
    // The destructor leaves the folder and what is in it in place (for a program that reads a file
    // from it after we are gone).
    void Keep() { FKeep = true; }

private:
    QString FPath;
    int FFolderFd = -1;  // the folder we created, so files land there even if its path is replaced
    TResult FStatus;
    bool FKeep = false;
};

// The process's own private folder below UserTempFolder(), created on the first call.
const TPrivateTempFolder& ProcessTempFolder();

}  // namespace Platform
