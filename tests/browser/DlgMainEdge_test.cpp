// The main window's own drawing, without a catalogue: the history buttons of the title band.
#include <QImage>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>

#include "browser/DlgMainEdge.h"

namespace {

// The darkest grey value the widget paints.
int DarkestGray(QWidget& Widget) {
    const QImage image = Widget.grab().toImage();
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

TEST(TOfflineViewerEdge, HistoryButtonsArePaintedBlackWhenEnabledAndLightGreyWhenNot) {
    TOfflineViewerEdge window(nullptr, TJettyStarterFormBase::DefaultReadyTimeLimit, {QStringLiteral("RQCatalog")});
    for (const int index : {0, 1}) {
        SCOPED_TRACE(index);
        QToolButton& button = *window.HistoryButton(index);
        EXPECT_FALSE(button.isEnabled()) << "no browser yet, so no history";
        const int disabled = DarkestGray(button);
        button.setEnabled(true);
        const int enabled = DarkestGray(button);
        EXPECT_LT(enabled, 60) << "black picture";
        EXPECT_GT(disabled, 120) << "light grey picture";
        EXPECT_FALSE(button.toolTip().isEmpty());
    }
}

}  // namespace
