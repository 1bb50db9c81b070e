#include "TestSupport.h"
#include "platform/GraphicsInfo.h"

#include <QDir>
#include <gtest/gtest.h>

// Only a render node counts: the primary node ("card0") alone is what display servers and
// software-only drivers also offer.
TEST(HasGpuRenderNode, OnlyARenderNodeCounts) {
    const struct {
        const char* Name;
        QStringList Nodes;
        bool Expected;
    } rows[] = {
        {"NoFolder", {}, false},
        {"PrimaryNodeOnly", {QStringLiteral("card0")}, false},
        {"RenderNode", {QStringLiteral("card0"), QStringLiteral("renderD128")}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempEnvironment env;
        const QString dri = env.FilePath(QStringLiteral("dri"));
        if (!row.Nodes.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(dri));
        }
        for (const QString& node : row.Nodes)
            WriteBytes(dri + QLatin1Char('/') + node, {});
        EXPECT_EQ(Platform::HasGpuRenderNode(dri), row.Expected);
    }
}
