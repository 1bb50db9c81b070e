/*
 * Extracts a zip archive with libzip in two passes. The first pass checks every entry name, so a
 * refused name fails before anything is written. The second pass creates each entry under the
 * target folder: folder entries with mkpath, file entries streamed by ExtractEntry. The two guards
 * free the archive and the open entry on every return path, including each early failure. Errors
 * come back as TResult, with the archive path put in front of libzip's message.
 */
#include "platform/UnZip.h"

#include "platform/PosixIo_p.h"

#include <QDir>
#include <QFileInfo>

#include <zip.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {
namespace {

// Closes the archive (discarding nothing: it is opened read-only) with the scope.
class TZipGuard {
public:
    explicit TZipGuard(zip_t* Archive) : FArchive(Archive) {}
    ~TZipGuard() {
        if (FArchive)
            zip_discard(FArchive);
    }
    // Copying is deleted so that exactly one guard frees a given handle.
    TZipGuard(const TZipGuard&) = delete;
    TZipGuard& operator=(const TZipGuard&) = delete;
    zip_t* Get() const { return FArchive; }

private:
    zip_t* FArchive = nullptr;
};

class TZipFileGuard {
public:
    explicit TZipFileGuard(zip_file_t* File) : FFile(File) {}
    ~TZipFileGuard() {
        if (FFile)
            zip_fclose(FFile);
    }
    TZipFileGuard(const TZipFileGuard&) = delete;
    TZipFileGuard& operator=(const TZipFileGuard&) = delete;
    zip_file_t* Get() const { return FFile; }

private:
    zip_file_t* FFile = nullptr;
};

// An entry name that stays inside the target folder: relative, without "..", without backslashes
// (which a Windows extractor would take as separators).
bool IsSafeEntryName(const QString& Name) {
    // For example, "/etc/x" and "a\\b" are refused here, while "dir/" and "a/b.so" pass on.
    if (Name.isEmpty() || Name.startsWith(u'/') || Name.contains(u'\\') || Name.contains(QChar(0)))
        return false;
    // SkipEmptyParts makes "a//b" two components. A ".." anywhere is refused, even in "a/../b",
    // which would resolve inside the folder; "." is allowed.
    const QStringList components = Name.split(u'/', Qt::SkipEmptyParts);
    return !components.isEmpty() && !components.contains(QStringLiteral(".."));
}

QString ZipErrorText(int Code) {
    zip_error_t error;
    // The code that zip_open reported is wrapped in a zip_error_t so libzip can format its
    // message. fini then frees whatever strerror allocated.
    zip_error_init_with_code(&error, Code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

TResult ExtractEntry(zip_t* Archive, zip_uint64_t Index, const QString& Target, const QString& ZipFile) {
    TZipFileGuard entry(zip_fopen_index(Archive, Index, 0));
    if (!entry.Get())
        return TResult::Failure(TStatus::stFailed, ZipFile + QStringLiteral(": ") +
                                                       QString::fromUtf8(zip_strerror(Archive)));
    // O_NOFOLLOW makes the open fail when Target is a symbolic link, so no link under the entry's
    // name is written through. O_TRUNC overwrites an existing regular file, and 0600 (less the
    // umask) applies only to new files.
    const int handle = PosixIo::Open(PosixIo::Native(Target), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    if (handle < 0)
        return TResult::FromErrno(errno, QStringLiteral("create ") + Target);
    char buffer[65536];
    TResult result;
    for (;;) {
        const zip_int64_t count = zip_fread(entry.Get(), buffer, sizeof buffer);
        if (count < 0) {
            // Also a checksum error, reported once the entry was read to its end.
            result = TResult::Failure(TStatus::stFailed, ZipFile + QStringLiteral(": ") +
                                                             QString::fromUtf8(zip_file_strerror(entry.Get())));
            break;
        }
        // zip_fread returns 0 at the end of the entry's data.
        if (count == 0)
            break;
        result = PosixIo::WriteAll(handle, QByteArrayView(buffer, count));
        if (!result) {
            // The errno kept in the write result is reused so that the message names the target
            // file.
            result = TResult::FromErrno(result.ErrorCode, QStringLiteral("write ") + Target);
            break;
        }
    }
    ::close(handle);
    return result;
}

}  // namespace

TResult UnZipFiles(const QString& ZipFile, const QString& UnzipDir) {
    int errorCode = 0;
    TZipGuard archive(zip_open(PosixIo::Native(ZipFile).constData(), ZIP_RDONLY, &errorCode));
    if (!archive.Get()) {
        if (errorCode == ZIP_ER_NOENT)
            return TResult::Failure(TStatus::stNotFound, ZipFile + QStringLiteral(": ") + ZipErrorText(errorCode));
        // A file that is not a zip (ZIP_ER_NOZIP) or an inconsistent archive (ZIP_ER_INCONS)
        // counts as invalid input. Any other open error counts as stFailed.
        const TStatus status = errorCode == ZIP_ER_NOZIP || errorCode == ZIP_ER_INCONS ? TStatus::stInvalid : TStatus::stFailed;
        return TResult::Failure(status, ZipFile + QStringLiteral(": ") + ZipErrorText(errorCode));
    }
    const zip_int64_t count = zip_get_num_entries(archive.Get(), 0);
    // A negative count (an error) also ends here.
    if (count <= 0)
        return TResult::Failure(TStatus::stInvalid, ZipFile + QStringLiteral(": the archive holds no entry"));

    // All names are checked before anything is written.
    QStringList names;
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* raw = zip_get_name(archive.Get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
        // A name libzip cannot give becomes the empty string, which IsSafeEntryName refuses.
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        if (!IsSafeEntryName(name))
            return TResult::Failure(TStatus::stInvalid, ZipFile + QStringLiteral(": refused entry name \"%1\"").arg(name));
        names.append(name);
    }
    const QDir target(UnzipDir);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(UnzipDir))
        return TResult::Failure(TStatus::stFailed, QStringLiteral("cannot create folder ") + UnzipDir);
    for (zip_int64_t index = 0; index < count; ++index) {
        const QString& name = names[static_cast<qsizetype>(index)];
        // For example, the entry "plugins/a.so" becomes "<UnzipDir>/plugins/a.so".
        const QString path = target.filePath(name);
        if (name.endsWith(u'/')) {
            if (!QDir().mkpath(path))
                return TResult::Failure(TStatus::stFailed, QStringLiteral("cannot create folder ") + path);
            continue;
        }
        // Archives need not list parent folders as entries of their own, so each file's folder is
        // created before the file is written.
        if (!QDir().mkpath(QFileInfo(path).path()))
            return TResult::Failure(TStatus::stFailed, QStringLiteral("cannot create folder ") + QFileInfo(path).path());
        // The first entry that fails stops the loop; files extracted before it stay on disk.
        if (TResult extracted = ExtractEntry(archive.Get(), static_cast<zip_uint64_t>(index), path, ZipFile); !extracted)
            return extracted;
    }
    return TResult::Ok();
}

}  // namespace Platform
