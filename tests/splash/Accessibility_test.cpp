// What a screen reader finds in the splash window: every control named, the contact links too.
#include "AccessibilityTestSupport.h"
#include "TestSupport.h"
#include "forms/EtkForms.h"
#include "splash/ETKStartBild.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

TEST(Accessibility, EveryControlOfTheSplashHasAName) {
    TEtkForm owner;
    TEtkStartBild splash(&owner);
    splash.show();
    ASSERT_TRUE(WaitFor([&] { return splash.isVisible() && !splash.accessibleName().isEmpty(); }));
    int controls = 0;
    const QStringList unnamed = UnnamedControls(&splash, &controls);
    EXPECT_GE(controls, 2);  // the picture panel and the contact block with its links
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
    auto* contact = splash.findChild<QLabel*>(QStringLiteral("lblHTMLInfo"));
    ASSERT_NE(contact, nullptr);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(contact);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->state().focusable) << "the links are reached with the keyboard";
    EXPECT_FALSE(node->text(QAccessible::Name).isEmpty());
    EXPECT_FALSE(node->text(QAccessible::Description).isEmpty());
}
