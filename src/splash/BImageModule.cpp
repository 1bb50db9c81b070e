/*
 * Builds the named-picture store. A TfrmImageModule maps an optional theme .rcc under a private
 * resource root. For each built-in picture name, it yields the PNG bytes from the theme when the
 * theme has that name, else from ":/splash/images". TNamedPictureList::Fill copies those bytes
 * into entries keyed by the upper-case name. Pictures are kept as PNG bytes: ReturnPicture decodes
 * once and keeps a pixmap, while the Load functions decode and scale on every call. An unknown
 * name falls back to "ImgError", or raises Exception when that is missing too.
 */
#include "splash/BImageModule.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QResource>
#include <atomic>
#include <cmath>

#include "forms/BLForms.h"
#include "logging/BLLogging.h"
#include "platform/FileLookup.h"
#include "util/Exception.h"

namespace {

constexpr QLatin1StringView BuiltInRoot(":/splash/images");
constexpr QLatin1StringView PngSuffix(".png");
constexpr QLatin1StringView TwoXSuffix("@2x");
// A theme picture larger than this on either side is refused unread: icons are small, and a
// 20000 x 20000 picture would take 1.6 GB to decode.
constexpr int MaxThemePictureSide = 4096;

void LogWarning(const QString& Text) {
    AddToLog(TMessageLogType::tmlWarning, TLogChannel::lcApplication, QString(), false, Text);
}

// Only the eight-byte PNG file signature is compared; nothing is decoded.
bool IsPng(const QByteArray& Data) { return Data.startsWith("\x89PNG\r\n\x1a\n"); }

// "imgBack@2x.png" -> ("imgBack", true); the extension is optional in a theme file.
std::pair<QString, bool> SplitEntryName(QString FileName) {
    // ".png" is removed before the "@2x" test because "@2x" comes before the extension. For
    // example, "imgBack.PNG" gives ("imgBack", false) and "imgBack@2x" gives ("imgBack", true).
    if (FileName.endsWith(PngSuffix, Qt::CaseInsensitive))
        FileName.chop(PngSuffix.size());
    const bool twoX = FileName.endsWith(TwoXSuffix, Qt::CaseInsensitive);
    if (twoX)
        FileName.chop(TwoXSuffix.size());
    return {FileName, twoX};
}

QByteArray ReadResource(const QString& Path) {
    QFile file(Path);
    // A missing or unreadable resource gives an empty array, which the callers treat as no
    // picture.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Theme data that is a PNG of a sensible size; anything else is logged and dropped.
QByteArray CheckedThemePng(const QString& Path) {
    QByteArray data = ReadResource(Path);
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "png");
    // The size comes from the PNG header, so an oversized picture is refused before its pixels are
    // decoded; an unreadable header gives an invalid size.
    const QSize size = reader.size();
    if (!IsPng(data) || !size.isValid() || size.width() > MaxThemePictureSide || size.height() > MaxThemePictureSide) {
        LogWarning(QStringLiteral("Theme picture %1 ignored: no PNG of at most %2 x %2 pixels").arg(Path, QString::number(MaxThemePictureSide)));
        return {};
    }
    return data;
}

// At 96 pixels per inch the factor is 1, and at 144 it is 1.5.
double DisplayFactor() { return TBLForm::PixelsPerInch() / 96.0; }

// Png enlarged by Factor (truncated sizes), from the 2x picture when that is at least as large.
QImage ScaledPng(const TNamedPicture& Picture, double Factor) {
    QImage png;
    Picture.AssignDataToPNG(png);
    // At factor 1, the decoded picture is returned as it is, and a null picture stays null.
    if (png.isNull() || Factor == 1.0)
        return png;
    // Sizes are truncated: 16 x 16 at 1.5 gives 24 x 24, and 17 x 17 at 1.5 gives 25 x 25 (from
    // 25.5).
    const QSize target(static_cast<int>(png.width() * Factor), static_cast<int>(png.height() * Factor));
    QImage twoX;
    // The 2x picture is used only when its width reaches the target. For 16 x 16 at 1.5 with a 32
    // x 32 2x, the 32 x 32 is scaled down to 24 x 24 instead of the 16 x 16 being scaled up.
    if (Factor > 1.0 && Picture.AssignDataToPNG(twoX, true) && twoX.width() >= target.width())
        png = twoX;
    return png.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

TNamedPicture& PictureOrError(const QString& Name, TNamedPictureList& Store) {
    if (TNamedPicture* picture = Store.FindNamedPicture(Name))
        return *picture;
    // "ImgError" is looked up without case, like any other name.
    if (TNamedPicture* error = Store.FindNamedPicture(QStringLiteral("ImgError")))
        return *error;
    throw Exception(QStringLiteral("TNamedPictureList.GetPicture: ") + Name + QStringLiteral(" can not find any Pictures"));
}

}  // namespace

// ---- TNamedPicture ----

TNamedPicture::TNamedPicture(const QString& OrgPictureName)
    : FPictureName(OrgPictureName.toUpper()), FOrgPictureName(OrgPictureName) {}

void TNamedPicture::AssignPNGToData(const TNamedPng& Data) {
    FImageData = Data;
    // The kept pixmap is cleared so that the next ReturnPicture builds it from the new data.
    FReturnPicture = QPixmap();
    FReturnPictureBuilt = false;
}

bool TNamedPicture::AssignDataToPNG(QImage& Png, bool TwoX) const {
    const QByteArray& data = TwoX ? FImageData.Png2x : FImageData.Png;
    // Png is cleared first, so a failure leaves a null image rather than the caller's previous
    // one.
    Png = QImage();
    return !data.isEmpty() && Png.loadFromData(data, "PNG");
}

const QPixmap& TNamedPicture::ReturnPicture() {
    // The flag, not the pixmap's nullness, marks the build. Data that cannot be decoded is
    // therefore tried only once and then keeps a null pixmap.
    if (!FReturnPictureBuilt) {
        FReturnPictureBuilt = true;
        QImage png;
        // On a high-density screen without a decodable 2x, the 1x picture is used at ratio 1.
        if (qApp && qApp->devicePixelRatio() > 1.0 && AssignDataToPNG(png, true)) {
            FReturnPicture = QPixmap::fromImage(png);
            FReturnPicture.setDevicePixelRatio(2.0);
        } else if (AssignDataToPNG(png)) {
            FReturnPicture = QPixmap::fromImage(png);
        }
    }
    return FReturnPicture;
}

// ---- TfrmImageModule ----

TfrmImageModule::TfrmImageModule(const QString& ThemeFile) {
    if (ThemeFile.isEmpty())
        return;
    const Platform::TPathLookup found = Platform::FindPathIgnoringCase(ThemeFile);
    if (!found)
        return;
    if (found.CaseDiffered)
        LogWarning(QStringLiteral("Theme library %1 found as %2").arg(ThemeFile, found.Path));
    // Each module maps its theme under a root of its own, so two modules never share entries.
    static std::atomic<int> counter{0};
    // Successive modules get "/bltheme1", "/bltheme2" and so on. The counter is atomic, so modules
    // built on different threads never get the same root.
    const QString root = QStringLiteral("/bltheme%1").arg(++counter);
    // A file that is not a Qt resource file fails to register; the module then reports ThemeLoaded
    // false and uses only the built-in pictures.
    if (!QResource::registerResource(found.Path, root)) {
        LogWarning(QStringLiteral("Theme library %1 is no Qt resource file; the built-in pictures are used").arg(found.Path));
        return;
    }
    FThemeFile = found.Path;
    FThemeRoot = root;
}

TfrmImageModule::~TfrmImageModule() {
    // Only a registered theme is unregistered, and with the same file and root it was registered
    // under.
    if (ThemeLoaded())
        QResource::unregisterResource(FThemeFile, FThemeRoot);
}

QString TfrmImageModule::DefaultThemeFile() {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // For example, "/opt/app/launcher" gives "/opt/app/launchertheme.rcc". completeBaseName drops
    // only the last extension, so "app.bin" gives "apptheme.rcc".
    return program.absolutePath() + u'/' + program.completeBaseName() + QStringLiteral("theme.rcc");
}

QStringList TfrmImageModule::PictureNames() const {
    QStringList names;
    // Names come from the resource folder, sorted. 2x files are skipped, so a 2x file without a 1x
    // partner yields no name.
    for (const QString& file : QDir(QString(BuiltInRoot)).entryList(QDir::Files, QDir::Name)) {
        const auto [name, twoX] = SplitEntryName(file);
        if (!twoX)
            names.append(name);
    }
    return names;
}

TNamedPng TfrmImageModule::GetPicture2(const QString& Name) const {
    TNamedPng result;
    if (ThemeLoaded()) {
        // The whole theme is searched, subfolders included. When two files match a name, the one
        // visited later replaces the earlier.
        QDirIterator entries(u':' + FThemeRoot, QDir::Files, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            const auto [name, twoX] = SplitEntryName(entries.fileName());
            if (name.compare(Name, Qt::CaseInsensitive) == 0)
                (twoX ? result.Png2x : result.Png) = CheckedThemePng(path);
        }
        // A theme picture stands alone: the built-in 2x form of another drawing never mixes in.
        if (!result.Png.isEmpty())
            return result;
        // A theme 2x without a theme 1x is dropped here, and the built-in pair is used instead.
        result = {};
    }
    for (const QString& name : PictureNames()) {
        if (name.compare(Name, Qt::CaseInsensitive) == 0) {
            result.Png = ReadResource(QString(BuiltInRoot) + u'/' + name + PngSuffix);
            result.Png2x = ReadResource(QString(BuiltInRoot) + u'/' + name + TwoXSuffix + PngSuffix);
            break;
        }
    }
    return result;
}

// ---- TPngImageList ----

void TPngImageList::SetSize(int Width, int Height) {
    FWidth = Width;
    FHeight = Height;
}

// ---- TNamedPictureList ----

void TNamedPictureList::AddNamedPicture(const QString& OrgImageName, const TNamedPng& Data) {
    TNamedPicture* picture = FindNamedPicture(OrgImageName);
    if (!picture) {
        // The name is registered even when its data is refused below, so NamedPictureExists still
        // reports it.
        FItems.push_back(std::make_unique<TNamedPicture>(OrgImageName));
        picture = FItems.back().get();
    }
    // Data whose 1x is not a PNG leaves an existing entry's data as it was. A 2x that is not a PNG
    // is stored as empty.
    if (IsPng(Data.Png))
        picture->AssignPNGToData({Data.Png, IsPng(Data.Png2x) ? Data.Png2x : QByteArray()});
}

TNamedPicture* TNamedPictureList::FindNamedPicture(const QString& Name) const {
    // Each lookup upper-cases the name and scans the entries in the order they were added.
    const QString key = Name.toUpper();
    for (const auto& item : FItems) {
        if (item->PictureName() == key)
            return item.get();
    }
    return nullptr;
}

const QPixmap& TNamedPictureList::GetPicture(const QString& Name, bool ErrorImageIfNotExists) {
    if (TNamedPicture* picture = FindNamedPicture(Name))
        return picture->ReturnPicture();
    if (!ErrorImageIfNotExists) {
        // A function-static empty pixmap keeps the returned reference valid after the call.
        static const QPixmap none;  // holds no data, so it may outlive the application object
        return none;
    }
    return PictureOrError(Name, *this).ReturnPicture();
}

void TNamedPictureList::Fill(const TfrmImageModule& Module) {
    for (const QString& name : Module.PictureNames())
        AddNamedPicture(name, Module.GetPicture2(name));
}

TNamedPictureList& TNamedPictureList::Instance() {
    // Kept pixmaps must go before the application object does, so the store is freed by Qt's
    // post routine rather than at static destruction.
    static std::unique_ptr<TNamedPictureList> instance;
    if (!instance) {
        instance = std::make_unique<TNamedPictureList>();
        // The module is local: the theme stays registered only while Fill copies its bytes into
        // the store.
        const TfrmImageModule module(TfrmImageModule::DefaultThemeFile());
        instance->Fill(module);
        qAddPostRoutine([] { instance.reset(); });
    }
    return *instance;
}

// ---- Functions ----

void LoadNamedPng(const QString& Name, QImage& Png, bool Scale, TNamedPictureList& Store) {
    Png = ScaledPng(PictureOrError(Name, Store), Scale ? DisplayFactor() : 1.0);
}

void LoadNamedPicture(const QString& Name, QPixmap& Picture, bool Scale, TNamedPictureList& Store) {
    TNamedPicture& picture = PictureOrError(Name, Store);
    QImage png;
    picture.AssignDataToPNG(png);
    const double factor = Scale ? DisplayFactor() : 1.0;
    const QSize target(static_cast<int>(png.width() * factor), static_cast<int>(png.height() * factor));
    // Already at the display's size: nothing to scale.
    if (!Picture.isNull() && Picture.size() == target)
        return;
    Picture = QPixmap::fromImage(ScaledPng(picture, factor));
}

bool NamedPictureExists(const QString& Name, TNamedPictureList& Store) {
    return Store.FindNamedPicture(Name) != nullptr;
}

void LoadPngImageList(TPngImageList& List, const QStringList& Names, TNamedPictureList& Store) {
    List.Clear();
    // The size restarts at 1 x 1 and grows to the widest and tallest scaled picture. For example,
    // 16 x 16 and 24 x 20 give 24 x 20.
    List.SetSize(1, 1);
    const double factor = DisplayFactor();
    QList<QIcon> icons;
    for (const QString& name : Names) {
        TNamedPicture& picture = PictureOrError(name, Store);
        const QImage png = ScaledPng(picture, factor);
        List.SetSize(std::max(List.Width(), png.width()), std::max(List.Height(), png.height()));
        QIcon icon(QPixmap::fromImage(png));
        QImage twoX;
        // The 2x drawing serves high-density screens when the display factor did not already use it.
        if (factor == 1.0 && picture.AssignDataToPNG(twoX, true)) {
            QPixmap pixmap = QPixmap::fromImage(twoX);
            pixmap.setDevicePixelRatio(2.0);
            icon.addPixmap(pixmap);
        }
        icons.append(icon);
    }
    // The icons are added only after every name has resolved. If PictureOrError raises, the list
    // stays cleared and empty.
    for (const QIcon& icon : icons)
        List.Add(icon);
}
