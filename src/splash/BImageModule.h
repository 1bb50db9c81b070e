// BImageModule.h: the named-picture store from which windows take built-in pictures by name
// ("imgBackBlack"), and the image module that fills it: the program's own pictures, compiled in as
// Qt resources at 1x and 2x, which the optional theme library (a Qt resource file
// "<program>theme.rcc" beside the program) replaces by name, without regard to case.
// GUI thread only (pixmaps). GetPicture and the Load functions raise Exception when neither the name
// nor "ImgError" is known; a theme file that cannot be used is logged and ignored.
#pragma once
#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The PNG bytes of one picture at 1x and, when there is one, at 2x.
struct TNamedPng {
    QByteArray Png;
    QByteArray Png2x;
};

class TNamedPicture {
public:
    explicit TNamedPicture(const QString& OrgPictureName);

    const QString& PictureName() const { return FPictureName; }  // upper-case key
    const QString& OrgPictureName() const { return FOrgPictureName; }
    const TNamedPng& ImageData() const { return FImageData; }
    // Stores Data (what was stored before is dropped, and so is the kept picture).
    void AssignPNGToData(const TNamedPng& Data);
    // The 1x picture (with TwoX the 2x one); false when there is none or it cannot be decoded.
    bool AssignDataToPNG(QImage& Png, bool TwoX = false) const;
    // Built from the data on first request and kept: the 2x picture on a high-density screen.
    const QPixmap& ReturnPicture();

private:
    QString FPictureName;
    QString FOrgPictureName;
    TNamedPng FImageData;
    QPixmap FReturnPicture;
    bool FReturnPictureBuilt = false;
};

// The program's icon pictures, looked up by name without regard to case: the theme library's first,
// then the built-in ones. Owns the theme library's registration while it lives.
class TfrmImageModule {
public:
    // ThemeFile: the theme library to use; empty or missing: none.
    explicit TfrmImageModule(const QString& ThemeFile);
    ~TfrmImageModule();
    TfrmImageModule(const TfrmImageModule&) = delete;
    TfrmImageModule& operator=(const TfrmImageModule&) = delete;

    // The program path without its extension followed by "theme.rcc".
    static QString DefaultThemeFile();
    bool ThemeLoaded() const { return !FThemeRoot.isEmpty(); }
    // Names of the built-in pictures, as they are spelled.
    QStringList PictureNames() const;
    // The picture Name: the theme library's when it has one (its 2x only from the theme too), else
    // the built-in one; empty when neither has it.
    TNamedPng GetPicture2(const QString& Name) const;

private:
    QString FThemeFile;
    QString FThemeRoot;  // where the theme's entries are mapped; empty when no theme is loaded
};

// A list of pictures drawn at one size (an image list): indexes follow the order of adding; each
// entry keeps its 1x and 2x forms.
class TPngImageList {
public:
    void Clear() { FIcons.clear(); }
    void SetSize(int Width, int Height);
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const { return static_cast<int>(FIcons.size()); }
    void Add(const QIcon& Icon) { FIcons.append(Icon); }
    QIcon Icon(int Index) const { return FIcons.value(Index); }

private:
    int FWidth = 16;
    int FHeight = 16;
    QList<QIcon> FIcons;
};

class TNamedPictureList {
public:
    // Registers OrgImageName or replaces its data; data that is no PNG registers the name alone.
    void AddNamedPicture(const QString& OrgImageName, const TNamedPng& Data);
    // The entry of Name (compared without case); null when none.
    TNamedPicture* FindNamedPicture(const QString& Name) const;
    // The entry's kept picture; unknown names give "ImgError" when ErrorImageIfNotExists is set.
    const QPixmap& GetPicture(const QString& Name, bool ErrorImageIfNotExists);
    // Registers every picture Module has.
    void Fill(const TfrmImageModule& Module);
    int Count() const { return static_cast<int>(FItems.size()); }

    // The process-wide store, filled from the program's image module on first use; freed when the
    // application object goes.
    static TNamedPictureList& Instance();

private:
    std::vector<std::unique_ptr<TNamedPicture>> FItems;
};

// Name's picture (unknown: "ImgError") into Png; with Scale, enlarged by the display factor
// (pixels per inch / 96, the 2x picture as source where it helps).
void LoadNamedPng(const QString& Name, QImage& Png, bool Scale,
                  TNamedPictureList& Store = TNamedPictureList::Instance());
// The same as a pixmap; a picture already at the display's size is not scaled again.
void LoadNamedPicture(const QString& Name, QPixmap& Picture, bool Scale,
                      TNamedPictureList& Store = TNamedPictureList::Instance());
bool NamedPictureExists(const QString& Name, TNamedPictureList& Store = TNamedPictureList::Instance());
// Clears List and fills it with the named pictures in the order of Names; its size grows to the
// largest of them (scaled by the display factor).
void LoadPngImageList(TPngImageList& List, const QStringList& Names,
                      TNamedPictureList& Store = TNamedPictureList::Instance());
