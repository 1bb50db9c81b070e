// enginelanguage LANGUAGE: a program in LANGUAGE (display language and the browser control's, as the
// main window sets them) shows a page and prints what its engine speaks, one "name<TAB>value" line
// each: the page's default locale and the text of the page's Back action.
#include <QApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdio>
#include <unistd.h>

#include "browser/KVT.EdgeBrowser.h"
#include "errors/_LanguageDLL.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    const QString language = QString::fromLocal8Bit(argv[1]);
    SetLanguage(language.toUpper());
    TKEdgeBrowser browser;
    browser.resize(400, 300);
    browser.SetLanguage(language);
    browser.SetOnNavigationCompleted([&](TCustomEdgeBrowser*, bool, int) {
        browser.ExecuteScript(QStringLiteral("Intl.DateTimeFormat().resolvedOptions().locale"));
    });
    browser.SetOnExecuteScript([&](TCustomEdgeBrowser*, HRESULT, const QString& Json) {
        std::printf("locale\t%s\n", Json.toUtf8().constData());
        std::printf("back\t%s\n", browser.DefaultInterface()->action(QWebEnginePage::Back)->text().toUtf8().constData());
        app.exit(0);
    });
    browser.show();
    browser.Navigate(QStringLiteral("data:text/html,<title>x</title>"));
    QTimer::singleShot(30000, &app, [&] { app.exit(3); });
    return app.exec();
}
