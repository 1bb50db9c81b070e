/*
 * Tells whether this user can both read and write at least one "renderD*" node in the given
 * folder.
 */
#include "platform/GraphicsInfo.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

namespace Platform {

bool HasGpuRenderNode(const QString& DriFolder) {
    // System is needed: Qt lists device nodes only under it, so Files alone would find none.
    const QStringList nodes = QDir(DriFolder).entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files);
    for (const QString& node : nodes)
        if (::access(QFile::encodeName(DriFolder + QLatin1Char('/') + node).constData(), R_OK | W_OK) == 0)
            return true;
    return false;
}

}  // namespace Platform
