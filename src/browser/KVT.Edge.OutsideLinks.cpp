#include "browser/KVT.Edge.OutsideLinks.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <memory>

#include "errors/_LanguageDLL.h"
#include "platform/DesktopOpen.h"
#include "util/Presenter.h"

void OpenLinkOutside(const QString& Uri, TOutsideLinkQuestion Question, QObject* Context,
                     std::function<void(const QString& ErrorText)> OnFailure) {
    // Made and only ever called on the GUI thread; the worker merely carries it back.
    auto report = std::make_shared<std::function<void(const QString&)>>(
        [context = QPointer<QObject>(Context), onFailure = std::move(OnFailure)](const QString& ErrorText) {
            if (context && onFailure)
                onFailure(ErrorText);
        });
    const auto open = [Uri, report] {
        // xdg-open may take its time to answer (or wait for the program it started).
        QThreadPool::globalInstance()->start([Uri, report] {
            const Platform::TResult opened = Platform::OpenWithDesktop(Uri, DesktopOpenWait);
            if (!opened)
                QMetaObject::invokeMethod(qApp, [report, text = opened.ErrorText] { (*report)(text); },
                                          Qt::QueuedConnection);
        });
    };
    const QString scheme = QUrl(Uri).scheme().toLower();
    const bool webOrMail = scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                           scheme == QLatin1String("mailto");
    if (Question == TOutsideLinkQuestion::olqUnlessWebOrMail && webOrMail) {
        open();
        return;
    }
    // Asked from the event loop: the engine's signal that brought the link has returned by then.
    QMetaObject::invokeMethod(
        Context,
        [Uri, open] {
            TPresenterMessage message;
            message.Kind = TPresenterKind::pkQuestion;
            message.Text = Translate(QStringLiteral("!!Soll der Link mit einem anderen Programm geöffnet werden?")) +
                           QLatin1Char('\n') + QUrl(Uri).toDisplayString();
            message.DefaultAnswer = TPresenterAnswer::No;
            if (CurrentPresenter().Present(message) == TPresenterAnswer::Yes)
                open();
        },
        Qt::QueuedConnection);
}
