// RQCatalogEngineCheck: tries whether the browser engine comes up, for the launcher's runtime test.
// A start failure of the engine aborts its whole process, so the launcher asks this small program
// instead of trying in its own process. It loads a probe page into a hidden page and writes its
// verdict as "result=<HRESULT in hex>" and, on success, "version=<engine version>" lines to the
// file given with --result. Exit code 0: the engine works; 1: it started but failed; 2: no verdict
// within --limit-ms. Anything else (an abort) means the engine could not start at all.
#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <memory>

#include "browser/KVT.Edge.Helper.h"
#include "platform/ProcessInfo.h"

namespace {

void WriteVerdict(const QString& FileName, qint32 Result, const QString& Version) {
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QByteArray text = "result=" + QByteArray::number(static_cast<quint32>(Result), 16) + '\n';
    if (!Version.isEmpty())
        text += "version=" + Version.toUtf8() + '\n';
    file.write(text);
}

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    QCommandLineParser parser;
    const QCommandLineOption runtime(QStringLiteral("runtime"), QString(), QStringLiteral("folder"));
    const QCommandLineOption result(QStringLiteral("result"), QString(), QStringLiteral("file"));
    const QCommandLineOption limit(QStringLiteral("limit-ms"), QString(), QStringLiteral("ms"), QStringLiteral("30000"));
    parser.addOptions({runtime, result, limit});
    parser.parse(arguments);
    const QString resultFile = parser.value(result);

    // The launcher has pointed its own engine, and so ours, at its runtime already; a value set in the
    // environment is what the launcher's engine uses, so it is kept.
    const QString folder = parser.value(runtime);
    if (!folder.isEmpty() && qEnvironmentVariableIsEmpty("QTWEBENGINEPROCESS_PATH"))
        TEdgeHelper::PointEngineAt(folder);
    // The engine refuses to start as root with its sandbox on.
    if (Platform::IsElevated())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    // The launcher shows the last lines of our output when the engine fails: the engine's start-up
    // report (information messages) would push its complaint out of view.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    // The launcher's own browsers draw the same way.
    TEdgeHelper::ChooseRendering();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    // Off the record: the probe writes nothing to disk and needs no data folder of its own.
    auto profile = std::make_unique<QWebEngineProfile>();
    auto page = std::make_unique<QWebEnginePage>(profile.get());
    int exitCode = 2;
    QObject::connect(page.get(), &QWebEnginePage::loadFinished, &app, [&](bool Ok) {
        exitCode = Ok ? 0 : 1;
        WriteVerdict(resultFile, Ok ? EngineCheckOk : EngineCheckLoadFailed,
                     Ok ? QString::fromLatin1(qWebEngineChromiumVersion()) : QString());
        app.quit();
    });
    QObject::connect(page.get(), &QWebEnginePage::renderProcessTerminated, &app, [&] {
        exitCode = 1;
        WriteVerdict(resultFile, EngineCheckRenderProcessFailed, {});
        app.quit();
    });
    // Ends itself as well, so it never outlives the launcher's wait by much.
    QTimer::singleShot(parser.value(limit).toInt(), &app, &QCoreApplication::quit);
    page->setHtml(QStringLiteral("<!DOCTYPE html><title>check</title>"));
    app.exec();
    // The page must go before its profile.
    page.reset();
    profile.reset();
    return exitCode;
}
