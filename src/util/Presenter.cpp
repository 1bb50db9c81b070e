/*
 * Holds the installed presenter in an atomic pointer and falls back to a static headless presenter
 * while it is null. The headless presenter flattens each request into one stderr line and answers
 * at once without waiting for anyone. InstallPresenter leaves the pointer alone under
 * BL_DIALOGS=auto. PresentMessage builds a minimal message and routes it through whichever
 * presenter is current.
 */
#include "util/Presenter.h"

#include <QCoreApplication>
#include <atomic>
#include <cstdio>

namespace {

THeadlessPresenter& HeadlessPresenter() {
    static THeadlessPresenter presenter;
    return presenter;
}

std::atomic<TPresenter*>& InstalledPresenter() {
    static std::atomic<TPresenter*> presenter{nullptr};
    return presenter;
}

QString OneLine(const QString& Text) {
    QString line = Text;
    // CR LF is replaced first, so the pair becomes a single "\n" rather than a CR followed by one;
    // a lone CR stays in the line.
    line.replace(QLatin1String("\r\n"), QLatin1String("\\n")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return line;
}

}  // namespace

bool DialogsAreAutomatic() { return qEnvironmentVariable("BL_DIALOGS") == QLatin1String("auto"); }

QString TPresenter::DialogTitle() { return QCoreApplication::applicationName(); }

void THeadlessPresenter::WriteLine(const QString& Text) {
    // The line is built before the lock is taken, so only the write and flush are serialized.
    const QByteArray bytes = (QLatin1String("[dialog] ") + Text).toUtf8() + '\n';
    std::lock_guard guard(FWriteLock);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

int THeadlessPresenter::Present(TPresenterMessage& Message) {
    QString line = OneLine(Message.Text);
    for (const QString& detail : Message.Details)
        line += QLatin1String("\\n") + OneLine(detail);
    // A choice among command links would otherwise read as a bare question in the log.
    if (Message.CommandLinks) {
        for (const TPresenterButton& button : Message.Buttons)
            line += QLatin1String("\\n[") + OneLine(button.Caption.section(QLatin1Char('\n'), 0, 0)) + QLatin1Char(']');
    }
    WriteLine(line);
    if (Message.CommandLinks)
        return TPresenterAnswer::Cancel;
    if (Message.DefaultAnswer == 0 && !Message.Buttons.empty())
        return Message.Buttons.front().Id;
    return Message.DefaultAnswer;
}

bool THeadlessPresenter::PresentFileDialog(TPresenterFileRequest& Request) {
    QString line = OneLine(Request.Title);
    if (!Request.FileName.isEmpty())
        line += QLatin1String(": ") + OneLine(Request.FileName);
    WriteLine(line);
    // File dialogs are never confirmed, so FileName and Selected are left as the caller set them.
    return false;
}

void THeadlessPresenter::PresentErrorDetails(const TPresenterErrorDetails& Request) {
    QString line = OneLine(Request.Caption);
    for (const QString& detail : Request.Lines)
        line += QLatin1String("\\n") + OneLine(detail);
    WriteLine(line);
}

TPresenter& CurrentPresenter() {
    TPresenter* installed = InstalledPresenter().load();
    return installed ? *installed : HeadlessPresenter();
}

TPresenter* InstallPresenter(TPresenter* Presenter) {
    if (DialogsAreAutomatic())
        return &CurrentPresenter();
    TPresenter* previous = InstalledPresenter().exchange(Presenter);
    return previous ? previous : &HeadlessPresenter();
}

int PresentMessage(TPresenterKind Kind, const QString& Text, const QStringList& Details, int DefaultAnswer) {
    TPresenterMessage message;
    message.Kind = Kind;
    message.Text = Text;
    message.Details = Details;
    message.DefaultAnswer = DefaultAnswer;
    return CurrentPresenter().Present(message);
}
