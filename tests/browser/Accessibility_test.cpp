// What a screen reader finds in the main window: every control named, the history buttons too.
#include <QApplication>
#include <QToolButton>
#include <gtest/gtest.h>

#include "AccessibilityTestSupport.h"
#include "TestSupport.h"
#include "browser/DlgMainEdge.h"

TEST(Accessibility, EveryControlOfTheMainWindowHasAName) {
    TOfflineViewerEdge window(nullptr, TJettyStarterFormBase::DefaultReadyTimeLimit, {QStringLiteral("RQCatalog")});
    // Not shown: after a shown main window, the print preview test run later in the same process
    // ended with a trap under the X server. The walk needs no screen.
    int controls = 0;
    const QStringList unnamed = UnnamedControls(&window, &controls);
    EXPECT_GE(controls, 2);  // back and forward
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
    for (const int index : {0, 1}) {
        SCOPED_TRACE(index);
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(window.HistoryButton(index));
        ASSERT_NE(node, nullptr);
        EXPECT_FALSE(node->text(QAccessible::Name).isEmpty());
        EXPECT_FALSE(node->text(QAccessible::Description).isEmpty());
    }
}
