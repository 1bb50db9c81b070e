#include "splash/ETKStartBild.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHideEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

#include "config/EtkConfig.h"
#include "errors/_LanguageDLL.h"
#include "logging/BLLogging.h"
#include "platform/DesktopWindow.h"
#include "platform/FileLookup.h"
#include "splash/BCIImages.h"
#include "util/Exception.h"

namespace {

constexpr QSize DesignClientSize(800, 600);
constexpr QRect LabelLoadRect(296, 495, 217, 13);
constexpr QPoint lblHTMLInfoPos(20, 495);
constexpr QRect lb_MarkeRect(17, 574, 310, 13);
constexpr QRect pnlAVIRect(20, 248, 40, 25);
constexpr QRect GIFAnimatorRect(440, 136, 105, 105);
constexpr int DesignFontPixels = 11;
constexpr int LoadTextPadding = 2;   // around the load text, inside its label
constexpr int LoadTextMargin = 12;   // between the load text and the lower edge of an own logo
constexpr int TextGap = 2;           // between two texts over the built-in picture
constexpr int TextMargin = 4;        // between a text over the built-in picture and the window's edge
// Pictures larger than this on either side are refused before they are decoded: a 20000 x 20000
// logo would take 1.6 GB and seconds of the GUI thread.
constexpr int MaxPictureSide = 4096;

constexpr QLatin1StringView BrandColor("#1D447F");

void Log(TMessageLogType Type, const QString& Text) {
    AddToLog(Type, TLogChannel::lcApplication, QString(), false, Text);
}

// The maker's contact block; the maker's own content, not translated.
QString ContactBlock() {
    return QStringLiteral(
               "<font face=\"Arial\" color=\"%1\"><b>Brenlow GmbH</b><br>"
               "Auenweg 14<br>79111 Freiburg im Breisgau<br>Deutschland<br>"
               "E-Mail: <a href=\"mailto:info@brenlow.example\" style=\"color:%1\"><b>info@brenlow.example</b></a><br>"
               "Internet: <a href=\"https://www.brenlow.example\" style=\"color:%1\"><b>www.brenlow.example</b></a></font>")
        .arg(QString(BrandColor));
}

// Why Path cannot serve as a picture of at most MaxPictureSide, read from its header only; empty
// when it can.
QString PictureProblem(QImageReader& Reader) {
    if (!Reader.canRead())
        return QStringLiteral("no picture (%1)").arg(Reader.errorString());
    const QSize size = Reader.size();
    if (!size.isValid())
        return QStringLiteral("size unknown");
    if (size.width() > MaxPictureSide || size.height() > MaxPictureSide)
        return QStringLiteral("%1 x %2 pixels, more than %3 on a side")
            .arg(QString::number(size.width()), QString::number(size.height()), QString::number(MaxPictureSide));
    return {};
}

// The file on disk for a configured name, whatever the case of its letters; empty when missing.
QString ExistingFile(const QString& FileName) {
    if (FileName.isEmpty())
        return {};
    const Platform::TPathLookup found = Platform::FindPathIgnoringCase(FileName);
    if (!found || !QFileInfo(found.Path).isFile())
        return {};
    if (found.CaseDiffered)
        Log(TMessageLogType::tmlMessage, QStringLiteral("Start picture: %1 found as %2").arg(FileName, found.Path));
    return found.Path;
}

QFont DesignFont(const QString& Family) {
    QFont font(Family);
    font.setPixelSize(DesignFontPixels);
    return font;
}

}  // namespace

TEtkStartBild::TEtkStartBild(QWidget* AOwner, TTimings Timings) : TEtkForm(AOwner) {
    // Typed as a splash screen, not as a dialog of the main window that is not shown yet.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFont(DesignFont(QStringLiteral("MS Sans Serif")));
    resize(DesignClientSize);

    Panel_Window = new QWidget(this);
    Panel_Window->setObjectName(QStringLiteral("Panel_Window"));
    Panel_Window->setAutoFillBackground(true);
    QPalette white = Panel_Window->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel_Window->setPalette(white);
    Panel_Window->setFocusPolicy(Qt::StrongFocus);

    IntroPictureField = new QLabel(Panel_Window);
    IntroPictureField->setObjectName(QStringLiteral("IntroPictureField"));
    IntroPictureField->setAlignment(Qt::AlignCenter);

    TimerEnde = new QTimer(this);
    TimerEnde->setObjectName(QStringLiteral("TimerEnde"));
    TimerEnde->setInterval(Timings.Ende);

    LabelLoad = new QLabel(Panel_Window);
    LabelLoad->setObjectName(QStringLiteral("LabelLoad"));
    LabelLoad->setGeometry(LabelLoadRect);
    LabelLoad->setAlignment(Qt::AlignCenter);
    QPalette black = LabelLoad->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    LabelLoad->setPalette(black);

    lblHTMLInfo = new QLabel(Panel_Window);
    lblHTMLInfo->setObjectName(QStringLiteral("lblHTMLInfo"));
    lblHTMLInfo->move(lblHTMLInfoPos);
    lblHTMLInfo->setFont(DesignFont(QStringLiteral("Arial")));
    lblHTMLInfo->setTextFormat(Qt::RichText);
    lblHTMLInfo->setOpenExternalLinks(true);
    lblHTMLInfo->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QPalette links = lblHTMLInfo->palette();
    links.setColor(QPalette::Link, QColor(QString(BrandColor)));
    links.setColor(QPalette::LinkVisited, QColor(QString(BrandColor)));
    lblHTMLInfo->setPalette(links);

    lb_Marke = new QLabel(Panel_Window);
    lb_Marke->setObjectName(QStringLiteral("lb_Marke"));
    lb_Marke->setGeometry(lb_MarkeRect);
    // The design's label drew its text 3 pixels in, level with the contact block above it.
    lb_Marke->setContentsMargins(lblHTMLInfoPos.x() - lb_MarkeRect.x(), 0, 0, 0);
    lb_Marke->setTextFormat(Qt::RichText);

    // No media backend is built in: an AVI start animation shows nothing, like other extensions.
    pnlAVI = new QWidget(Panel_Window);
    pnlAVI->setObjectName(QStringLiteral("pnlAVI"));
    pnlAVI->setGeometry(pnlAVIRect);
    pnlAVI->hide();

    TimerDelayed = new QTimer(this);
    TimerDelayed->setObjectName(QStringLiteral("TimerDelayed"));
    TimerDelayed->setInterval(Timings.Delayed);
    TimerDelayed2 = new QTimer(this);
    TimerDelayed2->setObjectName(QStringLiteral("TimerDelayed2"));
    TimerDelayed2->setInterval(Timings.Delayed2);

    connect(TimerEnde, &QTimer::timeout, this, &TEtkStartBild::TimerEndeTimer);
    connect(TimerDelayed, &QTimer::timeout, this, &TEtkStartBild::TimerDelayedTimer);
    connect(TimerDelayed2, &QTimer::timeout, this, &TEtkStartBild::TimerDelayed2Timer);
    // Both count from the creation of the window.
    TimerDelayed->start();
    TimerDelayed2->start();

    FormCreate();
}

TEtkStartBild::~TEtkStartBild() = default;

void TEtkStartBild::FormCreate() {
    Flag_Ende = false;
    GIFAnimator = new QLabel(Panel_Window);
    GIFAnimator->setObjectName(QStringLiteral("GIFAnimator"));
    GIFAnimator->setGeometry(GIFAnimatorRect);
    GIFAnimator->hide();
    for (QWidget* clickable : {static_cast<QWidget*>(Panel_Window), static_cast<QWidget*>(IntroPictureField),
                               static_cast<QWidget*>(LabelLoad), static_cast<QWidget*>(lb_Marke),
                               static_cast<QWidget*>(GIFAnimator), pnlAVI, static_cast<QWidget*>(lblHTMLInfo)})
        clickable->installEventFilter(this);
    SetupIntro();
}

void TEtkStartBild::SetupIntro() {
    LoadIntroContent();
    // Centred on the work area of the screen under the mouse (the primary one when there is none).
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
}

QString TEtkStartBild::Tr(const QString& Text) const { return Translate(Text, TestMode ? TestSprache : QString()); }

void TEtkStartBild::LoadIntroContent() {
    LabelLoad->setFont(DesignFont(QStringLiteral("Segoe UI")));
    lblHTMLInfo->setText(ContactBlock());
    lblHTMLInfo->adjustSize();
    lb_Marke->setFont(DesignFont(QStringLiteral("Arial")));
    lb_Marke->setText(QStringLiteral("<font face=\"Arial, Helvetica, sans-serif\" ><font color=\"%1\">%2 </font></font>")
                          .arg(QString(BrandColor), Tr(QStringLiteral("!!Copyright © 2026 Brenlow GmbH. Alle Rechte vorbehalten.")).toHtmlEscaped()));
    SetCaption(QString());
    Panel_Window->setToolTip(Tr(QStringLiteral("!!weiter mit Mausklick oder Taste \"Return\"")));

    TEtkConfig* config = nullptr;
    try {
        config = GetEtkConfig();
    } catch (const Exception&) {
        // Without a configuration (no owner that has one) the built-in picture shows.
    }
    const QString multiConfigNameRead = config ? config->MultiConfigNameRead() : QString();
    const auto restore = qScopeGuard([&] {
        if (config)
            config->SetMultiConfigNameRead(multiConfigNameRead);
    });
    try {
        QString logo;
        if (TestMode) {
            logo = TestLogo;
        } else if (config) {
            if (!FMultiConfigName.isEmpty())
                config->SetMultiConfigNameRead(FMultiConfigName);
            logo = config->GetLogo(QStringLiteral("VIEWER\\Logos\\Start"));
        }
        FOwnLogo = LoadOwnLogo(logo);
        if (FOwnLogo) {
            lblHTMLInfo->hide();
            LabelLoad->hide();
            lb_Marke->hide();
        } else {
            IntroPictureField->setPixmap(GetCIStartPicture());
            lblHTMLInfo->show();
            LabelLoad->show();
            lb_Marke->show();
        }
        const QSize pictureSize = IntroPictureField->pixmap().deviceIndependentSize().toSize();
        IntroPictureField->setGeometry(QRect(QPoint(0, 0), pictureSize));
        setFixedSize(pictureSize);
        Panel_Window->setGeometry(rect());
        if (!FOwnLogo)
            LayOutTexts();

        const bool rodUvi = config && config->RoduviIsRunning();
        if (rodUvi)
            Panel_Window->setToolTip(Tr(QStringLiteral("!!weiter mit Mausklick oder Eingabe")));
        SetLoadText(rodUvi ? Panel_Window->toolTip() : QString());

        const int posX = TestMode ? TestPosX : (config ? config->ReadInteger(QStringLiteral("VIEWER\\StartAnimation\\PosX"), 0) : 0);
        const int posY = TestMode ? TestPosY : (config ? config->ReadInteger(QStringLiteral("VIEWER\\StartAnimation\\PosY"), 0) : 0);
        GIFAnimator->move(posX, posY);
        pnlAVI->move(posX, posY);
        LoadAnimation(TestMode ? TestAnimation
                               : (config ? config->GetLogo(QStringLiteral("VIEWER\\Logos\\StartAnimation")) : QString()));
        if (TestMode)
            TimerEnde->start();
        if (!TimerDelayed->isActive())
            TimerDelayed->start();
    } catch (const std::exception& error) {
        Log(TMessageLogType::tmlError, QStringLiteral("Start picture: %1").arg(QString::fromUtf8(error.what())));
    }
    SetAccessibleTexts();
}

bool TEtkStartBild::LoadOwnLogo(const QString& FileName) {
    const QString path = ExistingFile(FileName);
    if (path.isEmpty())
        return false;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QString problem = PictureProblem(reader);
    QImage logo;
    if (problem.isEmpty()) {
        logo = reader.read();
        if (logo.isNull())
            problem = reader.errorString();
    }
    if (!problem.isEmpty()) {
        Log(TMessageLogType::tmlWarning,
            QStringLiteral("Start logo %1 not used (%2); the built-in start picture is shown").arg(path, problem));
        return false;
    }
    IntroPictureField->setPixmap(QPixmap::fromImage(logo));
    return true;
}

void TEtkStartBild::LoadAnimation(const QString& FileName) {
    GIFAnimator->hide();
    GIFAnimator->setMovie(nullptr);
    delete FMovie;
    FMovie = nullptr;
    pnlAVI->hide();
    const QString path = ExistingFile(FileName);
    const QString extension = QFileInfo(path).suffix().toUpper();
    if (path.isEmpty())
        return;
    if (extension == QLatin1String("AVI")) {
        Log(TMessageLogType::tmlMessage, QStringLiteral("Start animation %1: video is not played in this build").arg(path));
        return;
    }
    if (extension != QLatin1String("GIF"))
        return;
    QImageReader reader(path);
    const QString problem = PictureProblem(reader);
    auto* movie = new QMovie(path, QByteArray(), GIFAnimator);
    if (!problem.isEmpty() || !movie->isValid() || !movie->jumpToFrame(0)) {
        Log(TMessageLogType::tmlWarning, QStringLiteral("Start animation %1 not shown (%2)")
                                             .arg(path, problem.isEmpty() ? movie->lastErrorString() : problem));
        delete movie;
        return;
    }
    FMovie = movie;
    // Endless, whatever loop count the file asks for.
    connect(FMovie, &QMovie::finished, FMovie, &QMovie::start);
    GIFAnimator->setMovie(FMovie);
    GIFAnimator->resize(FMovie->currentImage().size());
    GIFAnimator->show();
    GIFAnimator->raise();
    FMovie->start();
}

void TEtkStartBild::SetAccessibleTexts() {
    const QString hint = Panel_Window->toolTip();
    setAccessibleName(Tr(QStringLiteral("!!Startbild")));
    setAccessibleDescription(hint);
    Panel_Window->setAccessibleName(Tr(QStringLiteral("!!Startbild")));
    Panel_Window->setAccessibleDescription(hint);
    IntroPictureField->setAccessibleName(Tr(QStringLiteral("!!Startbild")));
    IntroPictureField->setAccessibleDescription(hint);
    LabelLoad->setAccessibleName(Tr(QStringLiteral("!!Ladezustand")));
    LabelLoad->setAccessibleDescription(Tr(QStringLiteral("!!Zeigt an, ob der Ruridad noch geladen wird")));
    lblHTMLInfo->setAccessibleName(Tr(QStringLiteral("!!Kontakt")));
    lblHTMLInfo->setAccessibleDescription(Tr(QStringLiteral("!!Anschrift und Internetadresse des Herstellers")));
    lb_Marke->setAccessibleName(Tr(QStringLiteral("!!Urheberrecht")));
    lb_Marke->setAccessibleDescription(lb_Marke->text().isEmpty() ? QString() : Tr(QStringLiteral("!!Copyright © 2026 Brenlow GmbH. Alle Rechte vorbehalten.")));
    for (QWidget* animation : {static_cast<QWidget*>(GIFAnimator), pnlAVI}) {
        animation->setAccessibleName(Tr(QStringLiteral("!!Startanimation")));
        animation->setAccessibleDescription(hint);
    }
}

void TEtkStartBild::SetLoadText(const QString& Text) {
    LabelLoad->setText(Text);
    const int needed = LabelLoad->fontMetrics().horizontalAdvance(Text) + 2 * LoadTextPadding;
    LabelLoad->resize(std::max(LabelLoadRect.width(), needed), LabelLoad->height());
    if (FOwnLogo) {
        // An own logo can be smaller than the design (640 x 480 leaves y 495 off the window) and of
        // any colour: the text keeps its design place where that is on the logo, and its own
        // light background.
        LabelLoad->setStyleSheet(QStringLiteral("QLabel { color: black; background: rgba(255, 255, 255, 225); }"));
        LabelLoad->resize(LabelLoad->width(), LabelLoadRect.height() + 2 * LoadTextPadding);
        LabelLoad->move(std::clamp(LabelLoadRect.x(), 0, std::max(0, width() - LabelLoad->width())),
                        std::clamp(LabelLoadRect.y(), 0, std::max(0, height() - LabelLoad->height() - LoadTextMargin)));
    } else {
        LabelLoad->setStyleSheet(QString());
        LayOutTexts();
    }
    LabelLoad->repaint();
}

// The design placed the texts for its own fonts at fixed places; the fonts found here may run taller
// or wider (Nimbus Sans as Arial ran the address block into the copyright line). Each text keeps its
// design place where it fits; the copyright line moves down and the address block up where they
// would meet, and the load text moves aside of the address block.
void TEtkStartBild::LayOutTexts() {
    const QSize info = lblHTMLInfo->sizeHint();
    const QSize marke(std::max(lb_MarkeRect.width(), lb_Marke->sizeHint().width()),
                      std::max(lb_MarkeRect.height(), lb_Marke->sizeHint().height()));
    const int lowestMarke = height() - TextMargin - marke.height();
    const int markeTop =
        std::min(std::max(lb_MarkeRect.y(), lblHTMLInfoPos.y() + info.height() + TextGap), lowestMarke);
    const int infoTop = std::min(lblHTMLInfoPos.y(), markeTop - TextGap - info.height());
    lblHTMLInfo->setGeometry(QRect(QPoint(lblHTMLInfoPos.x(), infoTop), info));
    lb_Marke->setGeometry(QRect(QPoint(lb_MarkeRect.x(), markeTop), marke));

    QRect load(0, LabelLoadRect.y(), LabelLoad->width(),
               std::max(LabelLoadRect.height(), LabelLoad->sizeHint().height()));
    load.moveLeft(width() / 2 - load.width() / 2);
    const QRect block = lblHTMLInfo->geometry();
    if (load.intersects(block.adjusted(0, 0, TextGap, 0)))
        load.moveLeft(block.right() + 1 + TextGap);
    load.moveLeft(std::min(load.left(), width() - TextMargin - load.width()));
    LabelLoad->setGeometry(load);
}

void TEtkStartBild::SetTestValues(const QString& Sprache, const QString& Logo, int PosY, int PosX,
                                  const QString& Animation) {
    TestMode = true;
    TestSprache = Sprache;
    TestLogo = Logo;
    TestPosY = PosY;
    TestPosX = PosX;
    TestAnimation = Animation;
    SetupIntro();
}

void TEtkStartBild::showEvent(QShowEvent* Event) {
    // Qt types the window as a splash screen but leaves task bars and pagers to list it on X11. The
    // event comes before the window is mapped, when window managers read the state.
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        if (const Platform::TResult kept = Platform::KeepX11WindowOffTaskbar(static_cast<quint32>(winId())); !kept)
            Log(TMessageLogType::tmlWarning, QStringLiteral("Splash: ") + kept.ErrorText);
    }
    TEtkForm::showEvent(Event);
}

void TEtkStartBild::PostCreate() {
    TEtkForm::PostCreate();
    SetLMDLabelsTransparent(this, true);
}

void TEtkStartBild::ContinueIntro() {
    Flag_Ende = true;
    const QString loading = Tr(QStringLiteral("!!Ruridad wird geladen..."));
    Panel_Window->setToolTip(loading);
    if (LabelLoad->text().isEmpty())
        SetLoadText(loading);
}

void TEtkStartBild::TimerEndeTimer() {
    TimerEnde->stop();
    Flag_Ende = true;
}

void TEtkStartBild::TimerDelayedTimer() {
    TimerDelayed->stop();
    SetLoadText(Tr(QStringLiteral("!!Verzögertes Laden des Ruridads...")));
    LabelLoad->show();
    LabelLoad->raise();
}

void TEtkStartBild::TimerDelayed2Timer() {
    TimerDelayed2->stop();
    SetLoadText(Tr(QStringLiteral("!!Stark verzögertes Laden des Ruridads...")));
}

void TEtkStartBild::keyPressEvent(QKeyEvent* Event) {
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ContinueIntro();
        return;
    case Qt::Key_Escape:
        // The splash never closes itself; the host releases it.
        return;
    default:
        TEtkForm::keyPressEvent(Event);
    }
}

void TEtkStartBild::hideEvent(QHideEvent* Event) {
    QToolTip::hideText();
    TEtkForm::hideEvent(Event);
}

bool TEtkStartBild::eventFilter(QObject* Watched, QEvent* Event) {
    // The form sees Return first (key preview), whichever control has the focus.
    if (Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            ContinueIntro();
    } else if (Event->type() == QEvent::MouseButtonRelease && Watched != lblHTMLInfo &&
               static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        ContinueIntro();
    }
    return TEtkForm::eventFilter(Watched, Event);
}
