// ScreenshotTestSupport.h: saves a window into the screenshots folder for review by eye, after
// checking that none of its texts is cut off. GUI suites only.
#pragma once
#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

// Every visible label and button of Window gets at least the room its text needs.
inline void ExpectNothingClipped(QWidget* Window) {
    for (QLabel* label : Window->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(Window) || label->text().isEmpty())
            continue;
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_GE(label->height(), needed) << label->objectName().toStdString() << ": " << label->text().toStdString();
    }
    for (QAbstractButton* button : Window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(Window) || qobject_cast<QToolButton*>(button))
            continue;
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text().remove('&')))
            << button->text().toStdString();
        const QRect inWindow(button->mapTo(Window, QPoint(0, 0)), button->size());
        EXPECT_TRUE(Window->rect().contains(inWindow)) << button->text().toStdString();
    }
}

// Name.png in the screenshots folder.
inline void SaveScreenshot(QWidget* Window, const QString& Name) {
    ExpectNothingClipped(Window);
    ASSERT_TRUE(QDir().mkpath(BL_SCREENSHOTS_DIR));
    EXPECT_TRUE(Window->grab().save(QStringLiteral(BL_SCREENSHOTS_DIR "/") + Name + ".png"));
}
