// GraphicsInfo.h: what the machine offers for drawing. Any thread; nothing throws.
#pragma once
#include <QString>

namespace Platform {

// Whether this user can open a GPU render node ("renderD*" in DriFolder, read and write), which
// every hardware OpenGL driver of the Direct Rendering Manager needs. Without one, OpenGL falls back
// to a software rasteriser.
bool HasGpuRenderNode(const QString& DriFolder = QStringLiteral("/dev/dri"));

}  // namespace Platform
