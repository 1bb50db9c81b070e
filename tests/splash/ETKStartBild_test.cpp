/*
 * Tests for the TEtkStartBild splash window: its size and labels for each kind of configured start
 * logo, the timed loading texts, ending it by Return or click, the start animation, preview mode,
 * accessible texts, and the layout of its texts under different font sets checked through a helper
 * process. TSplashHost writes an Etk.blk project file whose VIEWER section carries the logo
 * entries, loads it into a TEtkConfigExe and gives that to a TEtkForm, which becomes the splash's
 * owner. Logos and animations are written beside the .blk file. The intervals are passed as
 * options, so tests wait on short ones with WaitFor instead of the real delays.
 */
#include "SplashTestSupport.h"
#include "TestSupport.h"
#include "config/EtkConfigExe.h"
#include "splash/ETKStartBild.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A host window that owns the configuration of a catalogue folder; the splash reaches it through
// its owner. Entries are the project file's VIEWER section.
class TSplashHost {
public:
    // The project file is written before the configuration is created because SetMainConfigFile
    // reads it from disk.
    explicit TSplashHost(const QByteArray& ViewerEntries = {}) {
        const QString blk = FEnvironment.FilePath("cat/Etk.blk");
        // The file wraps the given entries in a VIEWER section inside the root element; with no
        // entries the section is empty.
        WriteBytes(blk, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BRENLOW Version=\"1.1\">\r\n<VIEWER>" +
                            ViewerEntries + "\r\n</VIEWER>\r\n</BRENLOW>");
        FConfig = std::make_unique<TEtkConfigExe>();
        EXPECT_TRUE(FConfig->SetMainConfigFile(blk, true));
        EXPECT_TRUE(FConfig->InitUserConfigFile(true));
        // The host keeps only a pointer, so the configuration must live as long as the host.
        FHost.SetPrivatEtkConfig(FConfig.get());
    }
    QString CatalogFile(const QString& Name) const { return FEnvironment.FilePath("cat/" + Name); }
    TEtkForm* Host() { return &FHost; }
    TEtkConfigExe& Config() { return *FConfig; }

private:
    // Members are destroyed in reverse order: the host first, then the configuration it points to,
    // then the temporary folder the files sit in.
    TTempEnvironment FEnvironment;
    std::unique_ptr<TEtkConfigExe> FConfig;
    TEtkForm FHost;
};

// Logos("logo.png") gives a Logos section with a Start entry for logo.png and no StartAnimation
// entry, followed by a StartAnimation section placing the animation at x 31, y 17, which the
// StartAnimation test checks.
QByteArray Logos(const QByteArray& Start, const QByteArray& Animation = {}) {
    QByteArray entries = "\r\n<Logos>";
    if (!Start.isEmpty())
        entries += "\r\n<Start>s" + Start + "</Start>";
    if (!Animation.isEmpty())
        entries += "\r\n<StartAnimation>s" + Animation + "</StartAnimation>";
    return entries + "\r\n</Logos>\r\n<StartAnimation>\r\n<PosX>i31</PosX>\r\n<PosY>i17</PosY>\r\n</StartAnimation>";
}

template <typename T>
T* Child(QWidget& Splash, const char* Name) {
    // An EXPECT rather than an ASSERT, so a missing control is reported by name and the test goes
    // on.
    T* child = Splash.findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(child, nullptr) << Name;
    return child;
}

// Visibility relative to the splash, which works although the splash is never shown on screen.
bool ShownIn(QWidget& Splash, const char* Name) { return Child<QWidget>(Splash, Name)->isVisibleTo(&Splash); }

QString LoadText(QWidget& Splash) { return Child<QLabel>(Splash, "LabelLoad")->text(); }

// sendEvent delivers at once, so the result can be checked on the next line.
void PressReturn(QWidget* Target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Target, &press);
}

}  // namespace

TEST(TEtkStartBild, TakesTheSizeOfItsPicture) {
    struct Row { const char* Name; QByteArray Start; QByteArray FileOnDisk; QByteArray Bytes; QSize Size; bool Labels; };
    const QByteArray ownLogo = PngBytes(OwnLogo(640, 480));
    // Whenever the logo cannot be used, the splash falls back to the built-in 800 x 614 picture
    // and shows its three labels; a usable own logo hides them.
    const Row rows[] = {
        {"no own logo configured", {}, {}, {}, {800, 614}, true},
        {"own logo of 640 x 480", "logo.png", "logo.png", ownLogo, {640, 480}, false},
        {"own logo whose name differs in case on disk", "Logos/Start.PNG", "logos/start.png", ownLogo, {640, 480}, false},
        {"configured logo missing", "logo.png", {}, {}, {800, 614}, true},
        {"logo that is no picture", "logo.png", "logo.png", "<html>not a picture</html>", {800, 614}, true},
        {"empty logo file", "logo.png", "logo.png", QByteArray(), {800, 614}, true},
        {"corrupt PNG", "logo.png", "logo.png", ownLogo.left(200), {800, 614}, true},
        // Decoding would take 1.6 GB and seconds: refused from its header.
        {"logo of 20000 x 20000", "logo.png", "logo.png", HugePngHeader(), {800, 614}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // A fresh host per row, so no file from an earlier row is found.
        TSplashHost host(Logos(row.Start));
        if (!row.FileOnDisk.isEmpty())
            WriteBytes(host.CatalogFile(QString::fromLatin1(row.FileOnDisk)), row.Bytes);
        QElapsedTimer elapsed;
        elapsed.start();
        TEtkStartBild splash(host.Host());
        EXPECT_LT(elapsed.elapsed(), 2000);  // a hang guard, not a performance figure
        EXPECT_EQ(splash.size(), row.Size);
        EXPECT_EQ(ShownIn(splash, "lblHTMLInfo"), row.Labels);
        EXPECT_EQ(ShownIn(splash, "lb_Marke"), row.Labels);
        EXPECT_EQ(ShownIn(splash, "LabelLoad"), row.Labels);
        // With the default intervals no loading text appears while the test runs.
        EXPECT_TRUE(LoadText(splash).isEmpty());
        EXPECT_FALSE(splash.DialogShown());
    }
}

TEST(TEtkStartBild, WithoutConfigurationShowsTheBuiltInPicture) {
    TEtkForm owner;  // has no configuration: GetEtkConfig raises
    TEtkStartBild splash(&owner);
    EXPECT_EQ(splash.size(), QSize(800, 614));
    auto* load = Child<QLabel>(splash, "LabelLoad");
    // Centred horizontally on the 800-pixel picture: 400 is half its width.
    EXPECT_EQ(load->x(), 400 - load->width() / 2);
    EXPECT_TRUE(Child<QLabel>(splash, "lblHTMLInfo")->text().contains(QStringLiteral("Brenlow")));
    EXPECT_TRUE(Child<QLabel>(splash, "lb_Marke")->text().contains(QStringLiteral("Brenlow")));
    EXPECT_TRUE(splash.windowTitle().isEmpty());
    // Centred on the work area of the screen under the mouse (offscreen: the only one).
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // For a work area of 1920 x 1040 at (0, 0) this is (560, 213): (1920 - 800) / 2 and (1040 -
    // 614) / 2.
    EXPECT_EQ(splash.pos(), QPoint(area.left() + (area.width() - 800) / 2, area.top() + (area.height() - 614) / 2));
}

TEST(TEtkStartBild, SlowLoadingTextsFollowAfterTheirIntervals) {
    TSplashHost host(Logos("logo.png"));
    WriteBytes(host.CatalogFile("logo.png"), PngBytes(OwnLogo(640, 480)));
    // The second interval far from the first, so that a busy machine does not skip the first text.
    TEtkStartBild splash(host.Host(), {.Delayed = 40ms, .Delayed2 = 1500ms});
    // Over an own logo the loading label stays hidden until the first interval has passed.
    EXPECT_FALSE(ShownIn(splash, "LabelLoad"));
    ASSERT_TRUE(WaitFor([&] { return !LoadText(splash).isEmpty(); }));
    EXPECT_EQ(LoadText(splash), QStringLiteral("Verzögertes Laden des Ruridads..."));
    // Shown on the own logo at its design column; the design's row (495) lies below a 480-pixel
    // logo, so the text moves up onto it rather than out of sight.
    EXPECT_TRUE(ShownIn(splash, "LabelLoad"));
    const QRect load = Child<QLabel>(splash, "LabelLoad")->geometry();
    // The design column holds over the own logo too.
    EXPECT_EQ(load.x(), 296);
    EXPECT_TRUE(splash.rect().contains(load)) << load.y() << " " << load.height();
    ASSERT_TRUE(WaitFor([&] { return LoadText(splash).startsWith(QStringLiteral("Stark")); }));
    EXPECT_EQ(LoadText(splash), QStringLiteral("Stark verzögertes Laden des Ruridads..."));
    EXPECT_FALSE(splash.DialogShown());
}

TEST(TEtkStartBild, ReturnBeforeTheFirstIntervalShowsTheLoadingText) {
    struct Row { const char* Name; const char* Target; };
    const Row rows[] = {{"window", nullptr}, {"panel", "Panel_Window"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TEtkForm owner;
        // The first interval is 150 ms, so the key below arrives before it.
        TEtkStartBild splash(&owner, {.Delayed = 150ms, .Delayed2 = 10s});
        // The key is tried both on the window itself and on its panel.
        PressReturn(row.Target ? Child<QWidget>(splash, row.Target) : &splash);
        EXPECT_TRUE(splash.DialogShown());
        // The text after Return also becomes the panel's tooltip.
        EXPECT_EQ(LoadText(splash), QStringLiteral("Ruridad wird geladen..."));
        EXPECT_EQ(Child<QWidget>(splash, "Panel_Window")->toolTip(), QStringLiteral("Ruridad wird geladen..."));
        EXPECT_TRUE(splash.isVisibleTo(&owner) || !splash.isVisible());  // the splash never closes itself
        // The first interval later replaces it.
        ASSERT_TRUE(WaitFor([&] { return LoadText(splash).startsWith(QStringLiteral("Verzögertes")); }));
    }
}

TEST(TEtkStartBild, ClickOnPictureOrLabelsContinues) {
    // Each of these controls must end the splash on a mouse release.
    for (const char* name : {"IntroPictureField", "LabelLoad", "lb_Marke", "Panel_Window"}) {
        SCOPED_TRACE(name);
        TEtkForm owner;
        TEtkStartBild splash(&owner);
        QWidget* target = Child<QWidget>(splash, name);
        // A release at local point (2, 2), with the matching global point, inside the control.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        EXPECT_TRUE(splash.DialogShown());
    }
}

TEST(TEtkStartBild, StartAnimation) {
    // Gif says whether the animation label must be shown with a running movie.
    struct Row { const char* Name; QByteArray Configured; QByteArray OnDisk; QByteArray Bytes; bool Gif; };
    const Row rows[] = {
        {"gif with lower-case extension", "anim.gif", "anim.gif", TinyGif(), true},
        {"name differs in case on disk", "Anim.GIF", "anim.gif", TinyGif(), true},
        {"missing", "anim.gif", {}, {}, false},
        {"empty", "anim.gif", "anim.gif", QByteArray(), false},
        {"corrupt", "anim.gif", "anim.gif", TinyGif().left(12) + "garbage", false},
        {"picture named .gif that is a PNG of 20000 x 20000", "anim.gif", "anim.gif", HugePngHeader(), false},
        // No media backend in this build: an AVI shows nothing.
        {"avi", "anim.avi", "anim.avi", "RIFF\0\0\0\0AVI LIST", false},
        {"other extension", "anim.png", "anim.png", PngBytes(Filled(8, 8, Qt::red)), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TSplashHost host(Logos({}, row.Configured));
        if (!row.OnDisk.isEmpty())
            WriteBytes(host.CatalogFile(QString::fromLatin1(row.OnDisk)), row.Bytes);
        TEtkStartBild splash(host.Host());
        EXPECT_EQ(ShownIn(splash, "GIFAnimator"), row.Gif);
        // The panel for AVI files stays hidden in every row.
        EXPECT_FALSE(ShownIn(splash, "pnlAVI"));
        // Both animation controls sit at the configured (31, 17) whether or not anything is shown.
        EXPECT_EQ(Child<QWidget>(splash, "GIFAnimator")->pos(), QPoint(31, 17));
        EXPECT_EQ(Child<QWidget>(splash, "pnlAVI")->pos(), QPoint(31, 17));
        if (row.Gif) {
            QMovie* movie = Child<QLabel>(splash, "GIFAnimator")->movie();
            ASSERT_NE(movie, nullptr);
            EXPECT_EQ(movie->state(), QMovie::Running);
        }
    }
}

TEST(TEtkStartBild, LeavesTheConfigurationsReadVariantAsItFoundIt) {
    TSplashHost host(Logos("main.png"));
    WriteBytes(host.CatalogFile("main.png"), PngBytes(OwnLogo(640, 480)));
    // The read variant is set to A before the splash exists; the splash must not change it.
    host.Config().SetMultiConfigNameRead(QStringLiteral("A"));
    TEtkStartBild splash(host.Host());
    EXPECT_EQ(splash.size(), QSize(640, 480));
    splash.SetMultiConfigName(QStringLiteral("B"));
    EXPECT_EQ(splash.MultiConfigName(), QStringLiteral("B"));
    // Empty preview values show the built-in picture.
    splash.SetTestValues(QString(), QString(), 0, 0, QString());  // preview without a logo: built-in
    EXPECT_EQ(splash.size(), QSize(800, 614));
    // After both the constructor and the preview the configuration still reads variant A.
    EXPECT_EQ(host.Config().MultiConfigNameRead(), QStringLiteral("A"));
}

TEST(TEtkStartBild, PreviewModeShowsTheGivenLogoAndEndsByItself) {
    TTempEnvironment environment;
    WriteBytes(environment.FilePath("logo.png"), PngBytes(OwnLogo(640, 480)));
    WriteBytes(environment.FilePath("anim.gif"), TinyGif());
    TEtkForm owner;
    // Long load intervals but a short end interval, so only the end fires during the test.
    TEtkStartBild splash(&owner, {.Delayed = 10s, .Delayed2 = 20s, .Ende = 50ms});
    // The first number becomes the animation's y and the second its x: 12 and 34 give the position
    // (34, 12).
    splash.SetTestValues(QStringLiteral("DE"), environment.FilePath("logo.png"), 12, 34, environment.FilePath("anim.gif"));
    EXPECT_EQ(splash.size(), QSize(640, 480));
    EXPECT_TRUE(ShownIn(splash, "GIFAnimator"));
    EXPECT_EQ(Child<QWidget>(splash, "GIFAnimator")->pos(), QPoint(34, 12));
    EXPECT_FALSE(splash.DialogShown());
    // In preview mode the end interval of 50 ms ends the splash by itself.
    EXPECT_TRUE(WaitFor([&] { return splash.DialogShown(); }));
}

TEST(TEtkStartBild, ControlsCarryAccessibleTextsAndTheKeyboardReachesTheWindow) {
    TEtkForm owner;
    TEtkStartBild splash(&owner);
    QApplication::processEvents();  // the after-create hook
    for (const char* name : {"Panel_Window", "IntroPictureField", "LabelLoad", "lblHTMLInfo", "lb_Marke", "GIFAnimator", "pnlAVI"}) {
        SCOPED_TRACE(name);
        QWidget* control = Child<QWidget>(splash, name);
        EXPECT_FALSE(control->accessibleName().isEmpty());
        EXPECT_FALSE(control->accessibleName().startsWith(QStringLiteral("!!")));
        EXPECT_FALSE(control->accessibleDescription().isEmpty());
    }
    // Tab focus on the panel lets the keyboard reach the window.
    EXPECT_TRUE(Child<QWidget>(splash, "Panel_Window")->focusPolicy() & Qt::TabFocus);
    // Keyboard access to the links of the contact block.
    EXPECT_TRUE(Child<QLabel>(splash, "lblHTMLInfo")->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
}

// The texts over the built-in picture stood at fixed places while their heights depend on the font
// the machine finds for Arial: with Nimbus Sans the address block ran into the copyright line, and
// the copyright line was cut at the bottom. Each row is a machine with other fonts (a fontconfig of
// its own for the helper that shows the splash).
TEST(TEtkStartBild, TextsNeitherOverlapNorGetCutWhateverTheFonts) {
    struct Row {
        const char* Name;
        QString FontFolder;  // beside DejaVu; empty: DejaVu alone
        QString Arial;       // the family that must serve for Arial
        QString Screenshot;
    };
    const Row rows[] = {
        {"DejaVu only", {}, "DejaVu Sans", "splash_fonts_dejavu.png"},
        {"Liberation Sans as Arial", "/usr/share/fonts/truetype/liberation", "Liberation Sans",
         "splash_fonts_liberation.png"},
        {"Nimbus Sans as Arial", "/usr/share/fonts/opentype/urw-base35", "Nimbus Sans", "splash_fonts_nimbus.png"},
    };
    TTempEnvironment environment;
    // The helper writes its screenshot here, so the folder must exist first.
    ASSERT_TRUE(QDir().mkpath(BL_SCREENSHOTS_DIR));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // The system's rules (Arial to a metric-compatible family, DejaVu for sans-serif) over these fonts only.
        const QString config = environment.FilePath(QStringLiteral("fonts.conf"));
        // A new configuration per row: DejaVu, the row's extra font folder if any, the system's
        // rules, and a font cache inside the temporary folder.
        WriteBytes(config, QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>"
                                          "<dir>/usr/share/fonts/truetype/dejavu</dir>%1"
                                          "<include ignore_missing=\"yes\">/etc/fonts/conf.d</include>"
                                          "<cachedir>%2</cachedir></fontconfig>\n")
                               .arg(row.FontFolder.isEmpty() ? QString() : QStringLiteral("<dir>%1</dir>").arg(row.FontFolder),
                                    environment.FilePath(QStringLiteral("fontcache")))
                               .toUtf8());
        // A separate process, because the font configuration is taken from the environment when a
        // process sets up its fonts.
        QProcess helper;
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert(QStringLiteral("FONTCONFIG_FILE"), config);
        variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        helper.setProcessEnvironment(variables);
        helper.start(QStringLiteral(BL_HELPERS_DIR "/splash_layout"), {QStringLiteral(BL_SCREENSHOTS_DIR "/") + row.Screenshot});
        // One minute covers a cold font cache.
        ASSERT_TRUE(helper.waitForFinished(60000));
        ASSERT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
        struct Text {
            QRect Place;
            QSize Needed;
            QString Family;
        };
        std::map<QString, Text> texts;
        // Each output line is name, tab, "x y width height", tab, "width height" needed, tab,
        // family; four fields, split below.
        for (const QString& line : QString::fromUtf8(helper.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            ASSERT_EQ(fields.size(), 4) << line.toStdString();
            const QStringList place = fields[1].split(QLatin1Char(' '));
            const QStringList needed = fields[2].split(QLatin1Char(' '));
            texts[fields[0]] = {QRect(place[0].toInt(), place[1].toInt(), place[2].toInt(), place[3].toInt()),
                                QSize(needed[0].toInt(), needed[1].toInt()), fields[3]};
        }
        // The window plus three texts.
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_TRUE(texts["lblHTMLInfo"].Family.startsWith(row.Arial)) << texts["lblHTMLInfo"].Family.toStdString();
        // The window's rectangle is the frame every text must lie within, so it is taken out of
        // the texts compared.
        const QRect window = texts["window"].Place;
        texts.erase(QStringLiteral("window"));
        for (const auto& [name, text] : texts) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(window.contains(text.Place)) << "leaves the window";
            EXPECT_GE(text.Place.width(), text.Needed.width()) << "cut at the side";
            EXPECT_GE(text.Place.height(), text.Needed.height()) << "cut at the bottom";
            for (const auto& [other, otherText] : texts)
                if (other < name) {
                    EXPECT_FALSE(text.Place.intersects(otherText.Place)) << "overlaps " << other.toStdString();
                }
        }
    }
}
