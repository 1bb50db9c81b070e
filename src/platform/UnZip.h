// UnZip.h: extraction of zip archives (the catalogue's plug-in archives) with libzip. Entry names that
// are absolute or contain ".." are refused, so nothing is written outside the target folder; entries
// are written as regular files only (no links), without following a link found under their name.
// Any thread; nothing throws.
#pragma once
#include <QString>

#include "platform/Result.h"

namespace Platform {

// Extracts every entry of ZipFile into UnzipDir, creating it and its subfolders and overwriting files.
// Fails for a missing file (stNotFound), for a file that is not a zip archive or holds no entry or an
// entry with a refused name (stInvalid), and for read, checksum and write errors (stFailed). Files
// written before a failure stay; the caller removes the folder.
TResult UnZipFiles(const QString& ZipFile, const QString& UnzipDir);

}  // namespace Platform
