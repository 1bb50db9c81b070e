#include "browser/KVT.Edge.Print.h"

#include <QEventLoop>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <QWebEngineView>
#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr auto PrintPreviewLimit = 60s;

// The printer must live until the engine has finished with it.
void KeepUntilPrinted(QWebEngineView* View, const std::shared_ptr<QPrinter>& Printer) {
    QObject::connect(
        View, &QWebEngineView::printFinished, View, [Printer](bool) {}, Qt::SingleShotConnection);
}

void OpenPrintUI(QWebEngineView* View, QDialog* Dialog, const std::shared_ptr<QPrinter>& Printer) {
    Dialog->setObjectName(QStringLiteral("PrintUI"));
    Dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The printer lives as long as the dialog (held by a connection that dies with it) and, since
    // the system dialog's printing may outlive the dialog, until the engine has finished printing.
    QObject::connect(Dialog, &QObject::destroyed, Dialog, [Printer] {});
    KeepUntilPrinted(View, Printer);
    Dialog->open();
}

}  // namespace

QPageLayout DefaultPrintLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

bool PrintOnDefaultPrinter(QWebEngineView* View, const QPageLayout& Layout) {
    if (QPrinterInfo::availablePrinters().isEmpty())
        return false;
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(Layout);
    KeepUntilPrinted(View, printer);
    View->print(printer.get());
    return true;
}

void OpenPrintPreview(QWebEngineView* View) {
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    auto* preview = new QPrintPreviewDialog(printer.get(), View);
    QPointer<QWebEngineView> view = View;
    // The preview paints synchronously while the engine prints asynchronously: wait for it here,
    // with a limit, since a render process that dies never reports the end.
    QObject::connect(preview, &QPrintPreviewDialog::paintRequested, preview, [view](QPrinter* Target) {
        if (!view)
            return;
        QEventLoop loop;
        QObject::connect(view, &QWebEngineView::printFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(PrintPreviewLimit, &loop, &QEventLoop::quit);
        view->print(Target);
        loop.exec();
    });
    OpenPrintUI(View, preview, printer);
}

void OpenSystemPrintDialog(QWebEngineView* View) {
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    auto* dialog = new QPrintDialog(printer.get(), View);
    QObject::connect(dialog, &QDialog::accepted, View, [View, printer] { View->print(printer.get()); });
    OpenPrintUI(View, dialog, printer);
}
