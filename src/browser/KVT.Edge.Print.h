// KVT.Edge.Print.h: printing what a browser view shows. The engine prints only into a printer it is
// handed and has no print dialog of its own (window.print() merely signals), so these build what a
// browser offers: the default page layout, printing on the default printer, the print preview and
// the system's print dialog. The printer lives until the engine has finished with it. Used by the
// browser control; GUI thread; nothing raised. Completion is the view's printFinished.
#pragma once
#include <QPageLayout>

class QWebEngineView;

// A4 portrait with 10 mm margins.
QPageLayout DefaultPrintLayout();
// Prints View on the default printer with Layout; false (and nothing printed) when the system has
// no printer.
bool PrintOnDefaultPrinter(QWebEngineView* View, const QPageLayout& Layout);
// Open over View and return at once; they delete themselves when closed.
void OpenPrintPreview(QWebEngineView* View);
void OpenSystemPrintDialog(QWebEngineView* View);
