// Pictures of the splash as a user sees it, saved under the build's screenshots folder to be looked at.
#include "SplashTestSupport.h"
#include "TestSupport.h"
#include "errors/LanguageTestSupport.h"
#include "splash/BImageModule.h"
#include "splash/ETKStartBild.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Callers use the result without a null check, so the splash must have a child QLabel with this
// object name.
QLabel* LabelLoad(QWidget& Splash) { return Splash.findChild<QLabel*>(QStringLiteral("LabelLoad")); }

// Showing the splash and running pending events first lets layout and fonts settle, so the
// measured width and the grabbed picture match what a user sees.
void Save(TEtkStartBild& Splash, const QString& Name) {
    Splash.show();
    QApplication::processEvents();
    // A text that does not fit its label would be cut off.
    QLabel* load = LabelLoad(Splash);
    // Compares the text's horizontal advance in pixels with the label's width; the failure message
    // prints the text.
    EXPECT_LE(load->fontMetrics().horizontalAdvance(load->text()), load->width()) << load->text().toStdString();
    // The folder is created first, since saving does not create missing folders.
    ASSERT_TRUE(QDir().mkpath(BL_SCREENSHOTS_DIR));
    EXPECT_TRUE(Splash.grab().save(QStringLiteral(BL_SCREENSHOTS_DIR "/") + Name + ".png"));
}

// True once a timer has put any text into the label; an empty label means no interval has passed
// yet.
bool HasLoadText(TEtkStartBild& Splash) { return !LabelLoad(Splash)->text().isEmpty(); }

}  // namespace

TEST(Screenshots, SplashBuiltIn) {
    TEtkForm owner;
    TEtkStartBild splash(&owner);
    Save(splash, "splash_builtin");
}

TEST(Screenshots, SplashBuiltInSlowLoading) {
    TEtkForm owner;
    // With both intervals short, the wait ends once the label shows the text beginning "Stark",
    // the one the layout helper also waits for as the longest.
    TEtkStartBild splash(&owner, {.Delayed = 20ms, .Delayed2 = 40ms});
    ASSERT_TRUE(WaitFor([&] { return LabelLoad(splash)->text().startsWith(QStringLiteral("Stark")); }));
    Save(splash, "splash_builtin_slow_loading");
}

TEST(Screenshots, SplashOwnLogoAfterTheFirstInterval) {
    TTempEnvironment environment;
    WriteBytes(environment.FilePath("logo.png"), PngBytes(OwnLogo(640, 480)));
    TEtkForm owner;
    // The first picture is taken right after showing; the second once the 20 ms timer has put text
    // in the label, long before the 10 s intervals.
    TEtkStartBild splash(&owner, {.Delayed = 20ms, .Delayed2 = 10s, .Ende = 10s});
    splash.SetTestValues(QStringLiteral("DE"), environment.FilePath("logo.png"), 0, 0, QString());
    Save(splash, "splash_own_logo");
    ASSERT_TRUE(WaitFor([&] { return HasLoadText(splash); }));
    Save(splash, "splash_own_logo_slow_loading");
}

TEST(Screenshots, SplashInFrench) {
    TLanguageFolder folder;
    folder.AddProgramLibraries();
    folder.Install();
    TEtkForm owner;
    // The first interval is long and the second short, so the text the test waits for comes from
    // the second timer. The expected French strings come from the installed language libraries.
    TEtkStartBild splash(&owner, {.Delayed = 10s, .Delayed2 = 20ms, .Ende = 10s});
    splash.SetTestValues(QStringLiteral("FR"), QString(), 0, 0, QString());
    ASSERT_TRUE(WaitFor([&] { return HasLoadText(splash); }));
    EXPECT_EQ(LabelLoad(splash)->text(), QStringLiteral("Le chargement du catalogue est très lent..."));
    EXPECT_EQ(splash.accessibleName(), QStringLiteral("Écran de démarrage"));
    Save(splash, "splash_french_slow_loading");
}

TEST(Screenshots, SplashInEnglishAfterReturn) {
    TLanguageFolder folder;
    folder.AddProgramLibraries();
    folder.Install();
    TEtkForm owner;
    TEtkStartBild splash(&owner);
    splash.SetTestValues(QStringLiteral("EN"), QString(), 0, 0, QString());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The key is delivered synchronously, and the label is expected to show the English loading
    // text right after, with no waiting.
    QApplication::sendEvent(&splash, &press);
    EXPECT_EQ(LabelLoad(splash)->text(), QStringLiteral("Loading Ruridad..."));
    Save(splash, "splash_english_after_return");
}

// The named icons at 1x and 2x, enlarged without smoothing so each pixel can be judged.
TEST(Screenshots, NamedPictures) {
    const QStringList names = {"imgBackBlack", "imgForwardBlack", "imgBackLightGray", "imgForwardLightGray",
                               "imgError", "ImgInfo_64"};
    TNamedPictureList store;
    store.Fill(TfrmImageModule(QString()));
    // A cell fits a 2x icon of 64 pixels enlarged three times plus 16 pixels of margin: 64*2*3+16
    // = 400. The sheet is therefore 800 wide and 6*400 = 2400 high.
    constexpr int zoom = 3, cell = 64 * 2 * zoom + 16;
    QImage sheet(cell * 2, cell * names.size(), QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int row = 0; row < names.size(); ++row) {
        TNamedPicture* picture = store.FindNamedPicture(names[row]);
        ASSERT_NE(picture, nullptr);
        for (int column = 0; column < 2; ++column) {
            QImage png;
            // Column 0 draws the 1x data and column 1 the 2x data, as the second argument selects.
            ASSERT_TRUE(picture->AssignDataToPNG(png, column == 1));
            // Drawing into a rectangle zoom times the image's size enlarges it. The painter has no
            // smoothing hint set, and the offset of 8 centres the picture in the 16-pixel margin.
            painter.drawImage(QRect(column * cell + 8, row * cell + 8, png.width() * zoom, png.height() * zoom), png);
        }
    }
    painter.end();
    ASSERT_TRUE(QDir().mkpath(BL_SCREENSHOTS_DIR));
    EXPECT_TRUE(sheet.save(QStringLiteral(BL_SCREENSHOTS_DIR "/named_pictures.png")));
}
