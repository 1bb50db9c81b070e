// AtomicFile.h: the one writer that replaces a file's content as a whole. The new content goes to an
// unnamed file in the target's folder (O_TMPFILE), which gets a name only once it is complete and is
// then renamed over the target: readers see the old or the new file, never half of one, and a writer
// killed at any moment leaves nothing behind. Where the file system has no unnamed files, a named
// temporary file is used; it is flocked by its writer, and files of writers that died are removed by
// the next write to the same file. A folder that refuses new files is refused: the file is never
// truncated and rewritten in place. Any thread; never raises, never changes the process umask.
#pragma once
#include <QByteArray>
#include <QString>
#include "platform/Result.h"

namespace Platform {

// Replaces the content of FileName, keeping the old file's permissions (and owner where allowed); a
// new file gets 0666 less the umask. A symbolic link is followed and its target replaced. An existing
// file without write permission is refused (stAccessDenied), for root as well. Without Durable nothing
// is flushed: readers still never see half a file, but a power loss may lose the new content.
TResult ReplaceFileContent(const QString& FileName, const QByteArray& Bytes, bool Durable = true);

}  // namespace Platform
