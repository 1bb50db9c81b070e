/*
 * Tests for the picture store of the splash module. TfrmImageModule hands out named PNGs at 1x and
 * 2x, and a theme resource file can replace single pictures. TNamedPictureList is filled from a
 * module and serves LoadNamedPng, NamedPictureExists and LoadPngImageList. The cases cover names
 * in any case, theme files that fail or hold unusable entries, the imgError fallback for unknown
 * names, the exception when no fallback exists, and how image lists index and size their icons.
 */
#include "SplashTestSupport.h"
#include "TestSupport.h"
#include "forms/BLForms.h"
#include "splash/BCIImages.h"
#include "splash/BImageModule.h"
#include "util/Exception.h"

#include <QFile>
#include <QIcon>
#include <gtest/gtest.h>

namespace {

// Decodes strictly as PNG; empty or non-PNG bytes give a null image of size 0 x 0, so a size check
// fails instead of passing on bad data.
QImage Decoded(const QByteArray& Png) { return QImage::fromData(Png, "PNG"); }

}  // namespace

TEST(TfrmImageModule, BuiltInPicturesComeAtOneAndTwoTimesTheirSize) {
    // Each row pairs a picture name with the side of its 1x drawing; the 2x drawing must be twice
    // as large, e.g. 16 gives 32 and 64 gives 128.
    struct Row { const char* Name; int Side; };
    const Row rows[] = {
        {"imgBackBlack", 16}, {"imgForwardBlack", 16}, {"imgBackLightGray", 16}, {"imgForwardLightGray", 16},
        {"imgError", 16}, {"ImgInfo_64", 64},
        // Names are looked up without regard to case.
        {"IMGBACKBLACK", 16}, {"imginfo_64", 64},
    };
    // An empty theme path, so every picture below is a built-in one.
    const TfrmImageModule module{QString()};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const TNamedPng png = module.GetPicture2(QString::fromLatin1(row.Name));
        EXPECT_EQ(Decoded(png.Png).size(), QSize(row.Side, row.Side));
        EXPECT_EQ(Decoded(png.Png2x).size(), QSize(row.Side * 2, row.Side * 2));
    }
    // An unknown name gives an empty Png instead of raising.
    EXPECT_TRUE(module.GetPicture2(QStringLiteral("imgNoSuchPicture")).Png.isEmpty());
}

TEST(TfrmImageModule, ThemeLibraryReplacesOnePictureByNameInAnyCase) {
    TTempEnvironment environment;
    const QByteArray red = PngBytes(Filled(16, 16, Qt::red));
    // The theme's only entry is spelt in upper case, yet the lookup by imgBackBlack below must
    // still reach it.
    const QString theme = BuildTheme(environment.FilePath("theme"), {{"IMGBACKBLACK.png", red}});
    const TfrmImageModule themed(theme);
    // The unthemed module supplies the built-in bytes to compare against.
    const TfrmImageModule plain{QString()};
    ASSERT_TRUE(themed.ThemeLoaded());

    const TNamedPng back = themed.GetPicture2(QStringLiteral("imgBackBlack"));
    EXPECT_EQ(back.Png, red);
    // The built-in 2x drawing would show the old arrow on high-density screens.
    EXPECT_TRUE(back.Png2x.isEmpty());
    // A picture the theme lacks keeps exactly the built-in bytes.
    EXPECT_EQ(themed.GetPicture2(QStringLiteral("imgForwardBlack")).Png,
              plain.GetPicture2(QStringLiteral("imgForwardBlack")).Png);

    // The main window's back icon comes out of the store red.
    TNamedPictureList store;
    store.Fill(themed);
    TPngImageList list;
    LoadPngImageList(list, {QStringLiteral("imgBackBlack")}, store);
    ASSERT_EQ(list.Count(), 1);
    // The centre pixel (8, 8) of the 16 x 16 icon shows whether the theme's bytes went all the way
    // through the store.
    EXPECT_EQ(list.Icon(0).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
}

TEST(TfrmImageModule, UnusableThemeFilesLeaveTheBuiltInPictures) {
    TTempEnvironment environment;
    const QString folder = environment.FilePath("themes");
    QDir().mkpath(folder);
    WriteBytes(folder + "/text.rcc", "this is no resource file\n");
    WriteBytes(folder + "/empty.rcc", QByteArray());
    const QString huge = BuildTheme(environment.FilePath("huge"), {{"imgBackBlack.png", HugePngHeader()}});
    const QString notPng = BuildTheme(environment.FilePath("jpeg"), {{"imgBackBlack.png", "GIF89a not really"}});
    // Loaded is false only for files that are no resource at all; a valid resource with an
    // unusable entry still loads, but that entry is ignored.
    struct Row { const char* Name; QString File; bool Loaded; };
    const Row rows[] = {
        {"not a resource file", folder + "/text.rcc", false},
        {"empty file", folder + "/empty.rcc", false},
        {"missing file", folder + "/missing.rcc", false},
        // 20000 x 20000 would take 1.6 GB to decode: refused from its header.
        {"huge picture", huge, true},
        {"entry that is no PNG", notPng, true},
    };
    // Reference bytes of the built-in picture, which each row must still return.
    const QByteArray builtIn = TfrmImageModule(QString()).GetPicture2(QStringLiteral("imgBackBlack")).Png;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const TfrmImageModule module(row.File);
        EXPECT_EQ(module.ThemeLoaded(), row.Loaded);
        EXPECT_EQ(module.GetPicture2(QStringLiteral("imgBackBlack")).Png, builtIn);
    }
}

TEST(TfrmImageModule, ThemeFileIsFoundWhateverTheCaseOfItsName) {
    TTempEnvironment environment;
    const QString theme = BuildTheme(environment.FilePath("theme"), {{"imgError.png", PngBytes(Filled(16, 16, Qt::green))}});
    // The file on disk is renamed to a spelling that differs in case from the path given to the
    // module.
    ASSERT_TRUE(QFile::rename(theme, environment.FilePath("theme/RQCatalogTheme.RCC")));
    const TfrmImageModule module(environment.FilePath("theme/RQCatalogtheme.rcc"));
    EXPECT_TRUE(module.ThemeLoaded());
    EXPECT_EQ(Decoded(module.GetPicture2(QStringLiteral("imgError")).Png).pixelColor(8, 8), QColor(Qt::green));
}

TEST(TNamedPictureList, UnknownNamesFallBackToTheErrorPicture) {
    TNamedPictureList store;
    store.Fill(TfrmImageModule(QString()));
    // With its flag false GetPicture gives no fallback, so this is the real error picture, used as
    // the reference below.
    const QImage error = store.GetPicture(QStringLiteral("imgError"), false).toImage();
    EXPECT_EQ(store.GetPicture(QStringLiteral("imgNoSuchPicture"), true).toImage(), error);
    EXPECT_TRUE(store.GetPicture(QStringLiteral("imgNoSuchPicture"), false).isNull());
    QImage png;
    // Even with its flag false, LoadNamedPng comes back with the 16 x 16 error picture for an
    // unknown name.
    LoadNamedPng(QStringLiteral("imgNoSuchPicture"), png, false, store);
    EXPECT_EQ(png.size(), QSize(16, 16));
    EXPECT_TRUE(NamedPictureExists(QStringLiteral("IMGERROR"), store));
    EXPECT_FALSE(NamedPictureExists(QStringLiteral("imgNoSuchPicture"), store));
}

TEST(TNamedPictureList, WithoutAnErrorPictureUnknownNamesRaise) {
    TNamedPictureList store;
    // Only a 1x drawing and no imgError entry, so an unknown name has nothing to fall back on.
    store.AddNamedPicture(QStringLiteral("imgOnly"), {PngBytes(Filled(4, 4, Qt::blue)), {}});
    QImage png;
    try {
        LoadNamedPng(QStringLiteral("imgMissing"), png, false, store);
        FAIL() << "no exception";
    } catch (const Exception& error) {
        // The exact message text is part of what is tested.
        EXPECT_EQ(error.Message(), QStringLiteral("TNamedPictureList.GetPicture: imgMissing can not find any Pictures"));
    }
}

TEST(TNamedPictureList, AddNamedPictureKeepsTheFirstSpellingAndReplacesTheData) {
    TNamedPictureList store;
    store.AddNamedPicture(QStringLiteral("imgSample"), {PngBytes(Filled(4, 4, Qt::blue)), {}});
    store.AddNamedPicture(QStringLiteral("IMGSAMPLE"), {PngBytes(Filled(8, 8, Qt::red)), {}});
    // Data that is no PNG registers the name and leaves the data alone.
    store.AddNamedPicture(QStringLiteral("imgsample"), {QByteArray("BM not a png"), {}});
    // Three spellings of one name make a single entry.
    ASSERT_EQ(store.Count(), 1);
    TNamedPicture* picture = store.FindNamedPicture(QStringLiteral("ImgSample"));
    ASSERT_NE(picture, nullptr);
    // The first spelling stays as the original name, the name follows the latest valid add, and
    // the data is the 8 x 8 red picture.
    EXPECT_EQ(picture->OrgPictureName(), QStringLiteral("imgSample"));
    EXPECT_EQ(picture->PictureName(), QStringLiteral("IMGSAMPLE"));
    EXPECT_EQ(picture->ReturnPicture().size(), QSize(8, 8));
}

TEST(LoadPngImageList, IndexesFollowTheNamesAndTheSizeIsTheLargest) {
    TNamedPictureList store;
    store.Fill(TfrmImageModule(QString()));
    TPngImageList list;
    // This pre-existing entry must be gone afterwards, since the count has to equal the number of
    // names.
    list.Add(QIcon());  // whatever was there goes
    const QStringList names = {QStringLiteral("imgBackBlack"), QStringLiteral("ImgInfo_64"),
                               QStringLiteral("imgForwardLightGray"), QStringLiteral("imgBackLightGray")};
    LoadPngImageList(list, names, store);
    ASSERT_EQ(list.Count(), names.size());
    // The list takes the largest picture, 64, scaled by the screen density: 96 dpi gives 64, 144
    // dpi gives 96.
    const int side = static_cast<int>(64 * TBLForm::PixelsPerInch() / 96.0);
    EXPECT_EQ(list.Width(), side);
    EXPECT_EQ(list.Height(), side);
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        QImage expected;
        LoadNamedPng(names[i], expected, true, store);
        // Converted to the expected format because QImage equality also compares formats.
        const QImage actual = list.Icon(i).pixmap(expected.size()).toImage().convertToFormat(expected.format());
        EXPECT_EQ(actual, expected);
        // Each entry also carries its 2x drawing for high-density screens.
        EXPECT_EQ(list.Icon(i).availableSizes().size(), 2);
    }
}

TEST(TfrmCIImageModule, StartPictureIs800By614AtBothDensities) {
    // The logical size stays 800 x 614 while the 2x file holds 1600 x 1228.
    EXPECT_EQ(GetCIStartPicture().deviceIndependentSize().toSize(), QSize(800, 614));
    EXPECT_EQ(QImage(QStringLiteral(":/splash/ci/ImageCILogo@2x.png")).size(), QSize(1600, 1228));
    EXPECT_FALSE(TfrmCIImageModule::Instance().ImageBLLogo().isNull());
}
