/*
 * Holds the translation state of the process in one function-local static guarded by a recursive
 * mutex, and translates "!!"-marked German texts through the installed plugin manager. The German
 * text is looked up for its string number, and that number is then read in the current language.
 * Component translation walks an object tree, reads each string property named in the mapping
 * table, passes it through the property slot and writes back a changed text. The built-in property
 * translator records the string number in a TUebersetzungsobject child, so that a later pass after
 * SetLanguage can translate a property again once its text no longer carries the mark. The
 * property and extension slots are copied out under the lock and called outside it.
 */
#include "errors/_LanguageDLL.h"

#include <QMetaProperty>
#include <QVarLengthArray>

#include <mutex>
#include <utility>

#include "errors/BLL_PluginMan.h"

namespace {

// The prefix of German source text; the code below strips it with mid(2), so its length must stay
// two.
constexpr QLatin1String Mark("!!");

// The language under which the libraries are searched for the German source text, and from which
// the German fallback text is read.
QString German() { return QStringLiteral("DE"); }

// Everything the translation functions share; each access below takes Lock first.
struct TTranslationState {
    std::recursive_mutex Lock;  // a translator may ask for the language it translates into
    QString Language = QStringLiteral("DE");
    TTextTranslator Translator;
    TComponentPropertyTranslator PropertyTranslator;
    TComponentTranslatorExtension Extension;
    TBLLPluginManager* Manager = nullptr;  // its lookups run under Lock
    std::vector<TAvailableLanguage> Languages;
};

// A function-local static, so the state is built on the first call, whatever order the static
// objects of other files are initialised in.
TTranslationState& State() {
    static TTranslationState state;
    return state;
}

// The window texts that are properties, and the Qt property that carries each in Qt's classes (or
// in our own controls, which declare a property of the design's name). ClassName empty: any class.
struct TPropertyMapping {
    const char* DesignName;  // the property in the window definitions
    const char* Property;    // the Qt property
    const char* ClassName;   // only objects that inherit this class
};

// Rows are tried in order, and a property is translated for the first row whose class matches;
// later rows naming the same property are skipped. A row with an empty class applies to any object
// that declares that property.
constexpr TPropertyMapping PropertyMappings[] = {
    {"Caption", "windowTitle", "QWidget"},
    {"Caption", "text", "QLabel"},
    {"Caption", "text", "QAbstractButton"},
    {"Caption", "text", "QAction"},
    {"Caption", "title", "QGroupBox"},
    {"Caption", "title", "QMenu"},
    {"Caption", "accessibleName", "QWidget"},
    {"Caption", "caption", ""},
    {"SubCaption", "subCaption", ""},
    {"BtnCaption", "btnCaption", ""},
    {"DisplayLabel", "displayLabel", ""},
    {"DialogText", "dialogText", ""},
    {"Hint", "toolTip", "QWidget"},
    {"Hint", "toolTip", "QAction"},
    {"Hint", "statusTip", "QWidget"},
    {"Hint", "statusTip", "QAction"},
    {"Hint", "whatsThis", "QWidget"},
    {"Hint", "whatsThis", "QAction"},
    {"Hint", "accessibleDescription", "QWidget"},
    {"ButtonHint", "buttonHint", ""},
    {"AltButtonHint", "altButtonHint", ""},
    {"Prompt", "placeholderText", "QLineEdit"},
    {"Prompt", "placeholderText", "QTextEdit"},
    {"Prompt", "placeholderText", "QPlainTextEdit"},
    {"Prompt", "placeholderText", "QComboBox"},
    {"Title", "applicationDisplayName", "QGuiApplication"},
    // The file dialog's "DialogTitle" is its windowTitle; its "Filter" is a list (BLTranslateWidgets).
};

// Translates each mapped property that the object has, that is a writable QString and that is not
// empty. The property is written back only when the slot returned a different text, so unmarked
// text or text without a translation leaves the property untouched.
void TranslateProperties(QObject* Component) {
    const QMetaObject* meta = Component->metaObject();
    QVarLengthArray<int, 8> done;  // a property two rows name is translated once
    for (const TPropertyMapping& mapping : PropertyMappings) {
        // *mapping.ClassName tests for an empty class name, which lets the row apply to any
        // object.
        if (*mapping.ClassName && !Component->inherits(mapping.ClassName))
            continue;
        const int index = meta->indexOfProperty(mapping.Property);
        // The index is recorded before the type and writability checks, so a property that is not
        // a writable string is not retried by later rows either.
        if (index < 0 || done.contains(index))
            continue;
        done.append(index);
        const QMetaProperty property = meta->property(index);
        if (property.metaType().id() != QMetaType::QString || !property.isWritable())
            continue;
        const QString text = property.read(Component).toString();
        if (text.isEmpty())
            continue;
        const QString translated = TranslatePropertyText(Component, text, QString::fromLatin1(mapping.Property));
        if (translated != text)
            property.write(Component, translated);
    }
}

}  // namespace

// ---- texts -------------------------------------------------------------------------------------------

QString TranslateText(const QString& Text) {
    // Unmarked text comes back unchanged without taking the lock.
    if (!Text.startsWith(Mark))
        return Text;
    const QString rest = Text.mid(2);
    TTranslationState& state = State();
    std::lock_guard guard(state.Lock);
    // Without a manager the mark is only stripped: "!!Text" yields "Text".
    if (!state.Manager)
        return rest;
    const int number = state.Manager->GetStrIdByString(German(), rest);
    // A number of zero or below means the libraries do not know the German text; the text without
    // its mark is shown.
    if (number <= 0)
        return rest;
    const QString text = state.Manager->GetString(state.Language, number);
    // When IsMissingText rejects the current-language text, the German text without its mark is
    // returned.
    return IsMissingText(text, state.Language) ? rest : text;
}

// Returns the previous translator so that a caller can restore it later.
TTextTranslator SetTextTranslator(TTextTranslator Translator) {
    std::lock_guard guard(State().Lock);
    return std::exchange(State().Translator, std::move(Translator));
}

void SetLanguage(const QString& Language) {
    std::lock_guard guard(State().Lock);
    State().Language = Language;
}

QString GetLanguage() {
    std::lock_guard guard(State().Lock);
    return State().Language;
}

// The language is switched for this call only, and the lock is held throughout, so other threads
// never see the temporary language. The recursive mutex lets the translator call GetLanguage or
// TranslateText while it is held.
QString Translate(const QString& Text, const QString& Language) {
    TTranslationState& state = State();
    std::lock_guard guard(state.Lock);
    const QString remembered = state.Language;
    if (!Language.isEmpty())
        state.Language = Language;
    // The destructor of TRestore puts the remembered language back after the result has been
    // produced, also when the translator throws. remembered is declared first, so it outlives the
    // reference held here.
    struct TRestore {
        TTranslationState& State;
        const QString& Language;
        ~TRestore() { State.Language = Language; }
    } restore{state, remembered};
    // An empty slot falls back to the built-in TranslateText, which locks the same recursive mutex
    // again.
    return state.Translator ? state.Translator(Text) : TranslateText(Text);
}

// ---- the manager -------------------------------------------------------------------------------------

void SetPluginManager(TBLLPluginManager* Manager) {
    // Loading may show messages; other threads keep translating (in German) meanwhile.
    if (Manager)
        Manager->LoadPlugins();
    // The language list is built before the lock is taken, so querying the libraries does not
    // block threads that are translating.
    std::vector<TAvailableLanguage> languages;
    if (Manager) {
        for (const QString& line : Manager->GetAvailPluginsInfo()) {
            const QStringList parts = line.split(u'|');
            // Each info line is split at '|' into code, name, id and file name. Missing fields
            // become empty strings through value(), and only the code is upper-cased:
            // "de|Deutsch|7|x.dll" gives code "DE".
            languages.push_back({parts.value(0).toUpper(), parts.value(1), parts.value(2), parts.value(3)});
        }
    }
    // Manager and list are replaced together under one lock, so a reader never sees the new
    // manager with the old list.
    std::lock_guard guard(State().Lock);
    State().Manager = Manager;
    State().Languages = std::move(languages);
}

TBLLPluginManager* GetPluginManager() {
    std::lock_guard guard(State().Lock);
    return State().Manager;
}

std::vector<TAvailableLanguage> AvailableLanguages() {
    std::lock_guard guard(State().Lock);
    return State().Languages;
}

// ---- components --------------------------------------------------------------------------------------

TUebersetzungsobject::TUebersetzungsobject(QObject* AOwner, const QString& Ident, int Id, const QString& Text)
    : QObject(AOwner), FIdent(Ident), FId(Id), FText(Text) {}

// Owner's direct records for this property come first. A record with text in the current language
// wins; otherwise its German text becomes the fallback. For a marked text, the German text is then
// looked up, a record is made when none matched, and the current-language text or the unmarked
// text is returned.
QString TranslateComponentProperty(QObject* Owner, const QString& Text, const QString& PropName) {
    TTranslationState& state = State();
    std::lock_guard guard(state.Lock);
    TBLLPluginManager* manager = state.Manager;
    if (!manager)
        return QString(Text).remove(Mark);

    const bool marked = Text.startsWith(Mark);
    QString result = Text;
    bool recorded = false;
    // Only direct children are searched, so records belonging to child widgets are never mixed
    // with the owner's own records.
    for (TUebersetzungsobject* record : Owner->findChildren<TUebersetzungsobject*>(Qt::FindDirectChildrenOnly)) {
        if (record->Ident() != PropName)
            continue;
        // The program has given the property a new marked text since it was recorded.
        if (marked && record->Text() != Text) {
            // findChildren returned a copy of the list, so deleting during the loop is possible.
            // Since recorded stays false, the new marked text gets a fresh record below.
            delete record;
            continue;
        }
        const QString text = manager->GetString(state.Language, record->Id());
        if (!IsMissingText(text, state.Language))
            return text;
        // The German text of the record serves when no record has the current language; recorded
        // keeps a duplicate record from being made.
        result = manager->GetString(German(), record->Id()).remove(Mark);
        recorded = true;
    }
    // An unmarked text, the usual case after a first translation, depends only on the records;
    // with no record it comes back unchanged.
    if (!marked)
        return result;

    const QString rest = Text.mid(2);
    const int number = manager->GetStrIdByString(German(), rest);
    if (number > 0) {
        // The record keeps the marked text, so a later call with the same text reuses the record
        // and a different text replaces it.
        if (!recorded)
            new TUebersetzungsobject(Owner, PropName, number, Text);
        const QString text = manager->GetString(state.Language, number);
        if (!IsMissingText(text, state.Language))
            return text;
    }
    return rest;
}

TComponentPropertyTranslator SetComponentPropertyTranslator(TComponentPropertyTranslator Translator) {
    std::lock_guard guard(State().Lock);
    return std::exchange(State().PropertyTranslator, std::move(Translator));
}

// The slot is copied under the lock and called outside it, so the lock is not held while a custom
// translator runs.
QString TranslatePropertyText(QObject* Owner, const QString& Text, const QString& PropName) {
    TComponentPropertyTranslator translator;
    {
        std::lock_guard guard(State().Lock);
        translator = State().PropertyTranslator;
    }
    return translator ? translator(Owner, Text, PropName) : TranslateComponentProperty(Owner, Text, PropName);
}

TComponentTranslatorExtension SetComponentTranslatorExtension(TComponentTranslatorExtension Extension) {
    std::lock_guard guard(State().Lock);
    return std::exchange(State().Extension, std::move(Extension));
}

void TranslateComponent(QObject* Component) {
    TranslateProperties(Component);
    TComponentTranslatorExtension extension;
    {
        std::lock_guard guard(State().Lock);
        extension = State().Extension;
    }
    if (extension)
        extension(Component);
}

// Children are pushed in reverse so that they are popped in the order children() gives, which
// makes the walk depth first with each parent before its children. Records, including those just
// made while translating the parent, are skipped.
void TranslateComponentTree(QObject* Component) {
    // An explicit stack: a window's depth is not ours to bound.
    std::vector<QObject*> pending{Component};
    while (!pending.empty()) {
        QObject* component = pending.back();
        pending.pop_back();
        if (qobject_cast<TUebersetzungsobject*>(component))
            continue;
        TranslateComponent(component);
        const QObjectList& children = component->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(*it);
    }
}
