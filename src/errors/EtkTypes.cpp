/*
 * Implements the opening of a file that another process holds locked, and the container for texts
 * in several languages. OpenFileWaitForLock tries the open in a loop. It raises at once on any
 * refusal other than a lock, calls OnWait at the first locked try, and after Period asks the
 * installed time-out handler for a dialog, which it then polls between tries. The handler sits in
 * a mutex-guarded static slot. TEtkMultiSprache keeps parallel lists of upper-case codes and
 * texts: StoreText edits them silently, the public setters call Change afterwards, and
 * AssignTextsWhere mutes Change during the copy and notifies once at its end.
 */
#include "errors/EtkTypes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <mutex>
#include <thread>

#include "errors/_LanguageDLL.h"

namespace {

// The mutex lets SetOpenFileTimeoutHandler on one thread and a waiting OpenFileWaitForLock on
// another reach the handler at the same time.
struct THandlerSlot {
    std::mutex Lock;  // protects Handler
    TOpenFileTimeoutHandler Handler;
};

// A function-local static is built on its first use, and C++ makes that first construction
// thread-safe.
THandlerSlot& HandlerSlot() {
    static THandlerSlot slot;
    return slot;
}

// Returns a copy taken under the lock, so the handler runs after the lock is released and a
// concurrent SetOpenFileTimeoutHandler does not touch the running copy.
TOpenFileTimeoutHandler CurrentHandler() {
    THandlerSlot& slot = HandlerSlot();
    std::lock_guard guard(slot.Lock);
    return slot.Handler;
}

constexpr auto RetryInterval = std::chrono::milliseconds(100);

// Mode 0 (read) picks the read text and every other mode picks the write text; each "%s" in the
// translated text is replaced by the file name.
QString LockedText(const QString& FileName, int Mode) {
    const QString text = Mode == TOpenFileMode::ofmRead
        ? Translate(QStringLiteral("!!Datei %s wird von anderer Anwendung gesperrt und kann nicht gelesen werden"))
        : Translate(QStringLiteral("!!Datei %s wird von anderer Anwendung gesperrt und kann nicht geschrieben werden"));
    return QString(text).replace(QLatin1String("%s"), FileName);
}

// Keeps the GUI painted while the GUI thread waits, as the design asks.
void KeepGuiAlive() {
    // There is no instance in tools without an application object, and worker threads skip the
    // pumping; user input is excluded so no clicks are handled during the wait.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

// std::exchange stores the new handler and hands back the old one in one locked step.
TOpenFileTimeoutHandler SetOpenFileTimeoutHandler(TOpenFileTimeoutHandler Handler) {
    THandlerSlot& slot = HandlerSlot();
    std::lock_guard guard(slot.Lock);
    return std::exchange(slot.Handler, std::move(Handler));
}

Platform::TLockedFile OpenFileWaitForLock(const QString& FileName, int Mode, bool Interactive,
                                          std::chrono::milliseconds Period, const std::function<void()>& OnWait) {
    // A missing folder raises with only the file name, before any open is tried.
    const QString folder = QFileInfo(FileName).absolutePath();
    if (!Platform::FolderExists(folder))
        throw EFOpenError(FileName);
    // Modes outside 0..2 raise; the cast below takes the mode number as the share-mode value.
    if (Mode < TOpenFileMode::ofmRead || Mode > TOpenFileMode::ofmCreate)
        throw EFOpenError(FileName);
    const auto shareMode = static_cast<Platform::TShareMode>(Mode);

    // Restarted whenever the dialog answers lwaContinue, so each period is measured from that
    // answer.
    auto periodStart = std::chrono::steady_clock::now();
    bool waitReported = false;
    std::unique_ptr<TLockWaitDialog> dialog;  // closes itself when the open succeeds
    Platform::TLockedFile file;
    for (;;) {
        const Platform::TResult result = Platform::TLockedFile::TryOpen(FileName, shareMode, file);
        if (result)
            return file;
        // Any status other than stLocked (for example no rights) raises at once with the system's
        // text and is not retried.
        if (result.Status != Platform::TStatus::stLocked)
            throw EFOpenError(FileName + QLatin1String(": ") + result.ErrorText);
        // waitReported limits OnWait to one call per open, at the first locked try.
        if (OnWait && !waitReported) {
            waitReported = true;
            OnWait();
        }
        // While a dialog is open, Period is not checked; the dialog is asked once per round, and
        // lwaWait keeps it open while the tries go on.
        if (dialog) {
            const TLockWaitAnswer answer = dialog->Poll();
            if (answer == TLockWaitAnswer::lwaExit)
                throw EFOpenError(LockedText(FileName, Mode));
            // Resetting destroys and so closes the dialog; after a further full Period the handler
            // is asked again for a new one.
            if (answer == TLockWaitAnswer::lwaContinue) {
                dialog.reset();
                periodStart = std::chrono::steady_clock::now();
            }
        } else if (std::chrono::steady_clock::now() - periodStart >= Period) {
            // Non-interactive calls use an empty handler and so fall through to the raise, as does
            // a handler that returns null. With the default 20000 ms period and 100 ms sleeps,
            // about 200 tries pass before this point.
            if (const TOpenFileTimeoutHandler handler = Interactive ? CurrentHandler() : TOpenFileTimeoutHandler())
                dialog = handler(FileName, Mode, Platform::IsFolderWritable(folder));
            if (!dialog)
                throw EFOpenError(LockedText(FileName, Mode));
        }
        KeepGuiAlive();
        std::this_thread::sleep_for(RetryInterval);
    }
}

// ---- TEtkMultiSprache ----

namespace {

// Resets the in-change flag also when a copy throws, so later changes notify again.
class TInChangeGuard {
public:
    // Saves the flag's previous value and restores it, so a nested guard does not clear an outer
    // one's true.
    explicit TInChangeGuard(bool& Flag) : FFlag(Flag), FPrevious(Flag) { FFlag = true; }
    ~TInChangeGuard() { FFlag = FPrevious; }
    TInChangeGuard(const TInChangeGuard&) = delete;
    TInChangeGuard& operator=(const TInChangeGuard&) = delete;

private:
    bool& FFlag;
    bool FPrevious;
};

}  // namespace

// The change handler is not copied and FInChange starts false, so the copy notifies nobody until
// its owner sets a handler.
TEtkMultiSprache::TEtkMultiSprache(const TEtkMultiSprache& Source)
    : FTextId(Source.FTextId),
      FSprachen(Source.FSprachen),
      FTexte(Source.FTexte),
      FisFileEdit(Source.FisFileEdit),
      FGUID(Source.FGUID) {}

// Goes through Assign, so the target keeps its own handler and is notified only when some field
// differed.
TEtkMultiSprache& TEtkMultiSprache::operator=(const TEtkMultiSprache& Source) {
    Assign(Source);
    return *this;
}

// Codes are stored upper case, so lookups ignore case: "de" finds "DE".
int TEtkMultiSprache::IndexOf(const QString& Sprache) const {
    return static_cast<int>(FSprachen.indexOf(Sprache.toUpper()));
}

// A new language counts as a change even with an empty text, so SetText still notifies, but the
// GUID is kept.
bool TEtkMultiSprache::StoreText(const QString& Code, const QString& Text) {
    const int index = IndexOf(Code);
    if (index < 0) {
        FSprachen.append(Code.toUpper());
        FTexte.append(Text);
        // A new language with an empty text leaves the text as it was: the GUID still names it.
        if (!Text.isEmpty())
            FGUID.clear();
        return true;
    }
    // An identical text is no change: GUID kept, no notification.
    if (FTexte[index] == Text)
        return false;
    FTexte[index] = Text;
    FGUID.clear();
    return true;
}

// FInChange set means an AssignTextsWhere copy is running; it notifies once itself afterwards.
void TEtkMultiSprache::Change() {
    if (!FInChange && FOnChange)
        FOnChange(this);
}

QString TEtkMultiSprache::GetText(const QString& Sprache) const {
    const int index = IndexOf(Sprache);
    return index < 0 ? QString() : FTexte[index];
}

void TEtkMultiSprache::SetText(const QString& Sprache, const QString& Text) {
    if (StoreText(Sprache, Text))
        Change();
}

// Example: Sprache "it" with fallbacks {"FR"} tries IT, FR, EN, DE, FR; a repeated code is simply
// looked up again.
QString TEtkMultiSprache::GetTextByNearestLanguage(const QString& Sprache,
                                                   const QStringList& FallbackLanguages) const {
    QStringList candidates{Sprache};
    candidates << FallbackLanguages << QStringLiteral("EN") << QStringLiteral("DE") << QStringLiteral("FR");
    for (const QString& candidate : candidates) {
        const QString text = GetText(candidate);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

bool TEtkMultiSprache::SpracheExists(const QString& Sprache) const { return IndexOf(Sprache) >= 0; }

// Duplicates are dropped case-insensitively, keeping the first: {"de", "DE", "en"} becomes {"DE",
// "EN"}. If the result already equals the current languages with all texts empty, nothing happens.
void TEtkMultiSprache::SetSprachen(const QStringList& Sprachen) {
    QStringList codes;
    for (const QString& sprache : Sprachen)
        if (!codes.contains(sprache.toUpper()))
            codes.append(sprache.toUpper());
    const QStringList texte(codes.size(), QString());
    if (codes == FSprachen && texte == FTexte)
        return;
    // The GUID is kept when every old text was empty, because no text content is lost.
    if (!AlleStringsSindLeer())
        FGUID.clear();
    FSprachen = codes;
    FTexte = texte;
    Change();
}

// StoreText stands left of || so it runs for every missing language; with the operands swapped,
// short-circuiting would skip it once changed is true.
void TEtkMultiSprache::ErgaenzeSprachen(const QStringList& Sprachen) {
    bool changed = false;
    for (const QString& sprache : Sprachen)
        if (!SpracheExists(sprache))
            changed = StoreText(sprache, QString()) || changed;
    if (changed)
        Change();
}

// On an object with no languages this returns without notifying; the GUID stays when all old texts
// were empty.
void TEtkMultiSprache::Clear() {
    if (FSprachen.isEmpty())
        return;
    if (!AlleStringsSindLeer())
        FGUID.clear();
    FSprachen.clear();
    FTexte.clear();
    Change();
}

// Also covers an object with no languages: nothing to clear, no notification.
void TEtkMultiSprache::ClearTexte() {
    if (AlleStringsSindLeer())
        return;
    for (QString& text : FTexte)
        text.clear();
    FGUID.clear();
    Change();
}

bool TEtkMultiSprache::AlleStringsSindLeer() const {
    return std::all_of(FTexte.cbegin(), FTexte.cend(), [](const QString& text) { return text.isEmpty(); });
}

void TEtkMultiSprache::Assign(const TEtkMultiSprache& Source) {
    if (&Source == this)
        return;
    // The difference is computed before copying, so Change runs only when some field actually
    // differed; FOnChange and FInChange are never copied.
    const bool changed = FSprachen != Source.FSprachen || FTexte != Source.FTexte ||
                         FTextId != Source.FTextId || FisFileEdit != Source.FisFileEdit || FGUID != Source.FGUID;
    FSprachen = Source.FSprachen;
    FTexte = Source.FTexte;
    FTextId = Source.FTextId;
    FisFileEdit = Source.FisFileEdit;
    FGUID = Source.FGUID;
    if (changed)
        Change();
}

void TEtkMultiSprache::AssignTextsWhere(const TEtkMultiSprache& Source,
                                        const std::function<bool(const QString& Sprache, const QString& Text)>& Wanted) {
    if (&Source == this)
        return;
    bool changed = false;
    {
        // The guard restores FInChange even if a copy throws; its scope ends before Change below,
        // so the single notification at the end is not muted.
        TInChangeGuard guard(FInChange);
        for (int i = 0; i < Source.Count(); ++i)
            if (Wanted(Source.FSprachen[i], Source.FTexte[i]))
                changed = StoreText(Source.FSprachen[i], Source.FTexte[i]) || changed;
    }
    if (changed)
        Change();
}

void TEtkMultiSprache::AssignData(const TEtkMultiSprache& Source) {
    AssignTextsWhere(Source, [](const QString&, const QString&) { return true; });
}

void TEtkMultiSprache::AssignDataOnlyIfSpracheExists(const TEtkMultiSprache& Source) {
    // The filter checks this object's languages, so StoreText never appends one here; only
    // existing texts are replaced.
    AssignTextsWhere(Source, [this](const QString& Sprache, const QString&) { return SpracheExists(Sprache); });
}

void TEtkMultiSprache::AssignDataOnlyIfTextNonEmpty(const TEtkMultiSprache& Source) {
    // An empty text in Source never overwrites a text here.
    AssignTextsWhere(Source, [](const QString&, const QString& Text) { return !Text.isEmpty(); });
}

// Language order does not matter. Codes are unique in each object, so equal counts plus every code
// found with an equal text means the same set. The GUID and the file-edit flag are not compared.
bool TEtkMultiSprache::Equals(const TEtkMultiSprache& Value) const {
    if (FTextId != Value.FTextId || Count() != Value.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        const int other = Value.IndexOf(FSprachen[i]);
        if (other < 0 || Value.FTexte[other] != FTexte[i])
            return false;
    }
    return true;
}

// The text identifier is not compared, and an empty text here matches any text in Value.
bool TEtkMultiSprache::IsSubSetFrom(const TEtkMultiSprache& Value) const {
    for (int i = 0; i < Count(); ++i) {
        const int other = Value.IndexOf(FSprachen[i]);
        if (other < 0)
            return false;
        if (!FTexte[i].isEmpty() && FTexte[i] != Value.FTexte[other])
            return false;
    }
    return true;
}

bool TEtkMultiSprache::TexteSindGleich(const TEtkMultiSprache& Value) const {
    // Completing both with the other's languages adds only empty texts, so comparing over the union
    // of the languages with GetText (empty for a missing one) is the same test without the copies.
    for (int i = 0; i < Count(); ++i)
        if (FTexte[i] != Value.GetText(FSprachen[i]))
            return false;
    for (int i = 0; i < Value.Count(); ++i)
        if (Value.FTexte[i] != GetText(Value.FSprachen[i]))
            return false;
    return true;
}

// Texts are not escaped, so a text containing "=" or "; " makes the result ambiguous to split.
QString TEtkMultiSprache::ToString() const {
    QStringList pairs;
    for (int i = 0; i < Count(); ++i)
        pairs.append(FSprachen[i] + QLatin1Char('=') + FTexte[i]);
    return pairs.join(QLatin1String("; "));
}
