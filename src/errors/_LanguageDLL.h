// _LanguageDLL.h: translation of marked texts. A text that begins with "!!" is German source text
// to be shown in the current display language; other texts are shown as they are. All calls go
// through two process-wide translator slots (texts, and texts of component properties). Until a
// language-library manager is installed a marked text is shown without its mark; afterwards the
// libraries translate it, falling back to English and then to the German text.
// Translate, SetLanguage and the slots: any thread. Component translation and installing the
// manager: GUI thread. Nothing here raises.
#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class TBLLPluginManager;

using TTextTranslator = std::function<QString(const QString& Text)>;
using TComponentPropertyTranslator =
    std::function<QString(QObject* Owner, const QString& Text, const QString& PropName)>;
// Translates what only a GUI module can reach (item and header texts, fonts); see BLTranslateWidgets.
using TComponentTranslatorExtension = std::function<void(QObject* Component)>;

// Text in Language (empty: the current display language), which is current only for this call.
QString Translate(const QString& Text, const QString& Language = {});

// The current display language, initially "DE"; compared without regard to case.
void SetLanguage(const QString& Language);
QString GetLanguage();

// The built-in translator of the text slot: a marked text in the current language, others unchanged.
QString TranslateText(const QString& Text);
// Installs Translator in the slot (empty: the built-in one) and returns the previous one.
TTextTranslator SetTextTranslator(TTextTranslator Translator);

// Installs Manager (not owned; nullptr uninstalls), loads its libraries and fills the language list.
// A manager uninstalls itself when it is destroyed.
void SetPluginManager(TBLLPluginManager* Manager);
TBLLPluginManager* GetPluginManager();

// One available language per loaded library.
struct TAvailableLanguage {
    QString SPK;       // language code in upper case
    QString FullName;  // display name
    QString SpkId;     // numeric language id as decimal text
    QString FileName;  // library file name in lower case
};
std::vector<TAvailableLanguage> AvailableLanguages();

// Remembers which string a translated property came from, so that it can be translated again after
// the language changed (its property no longer carries the mark). Owned by the object whose property
// it belongs to. Ident is the property name ("windowTitle"), or a name for an item text
// ("HeaderSections2", "Cells1;0").
class TUebersetzungsobject : public QObject {
    Q_OBJECT
public:
    TUebersetzungsobject(QObject* AOwner, const QString& Ident, int Id, const QString& Text);

    const QString& Ident() const { return FIdent; }
    int Id() const { return FId; }
    // The original marked German text.
    const QString& Text() const { return FText; }

private:
    QString FIdent;
    int FId = 0;
    QString FText;
};

// The built-in translator of the component-property slot: Text of Owner's property PropName in the
// current language, through Owner's TUebersetzungsobject records, creating one for a marked Text.
// Without a manager, every "!!" in Text is removed.
QString TranslateComponentProperty(QObject* Owner, const QString& Text, const QString& PropName);
TComponentPropertyTranslator SetComponentPropertyTranslator(TComponentPropertyTranslator Translator);
// Translates through the component-property slot.
QString TranslatePropertyText(QObject* Owner, const QString& Text, const QString& PropName);

// Translates the text properties of Component (the table in _LanguageDLL.cpp names them), then lets
// the installed extension translate what is not a property.
void TranslateComponent(QObject* Component);
// TranslateComponent for Component and, depth first, everything it owns. Windows call it when they
// are created, and again after the language changed.
void TranslateComponentTree(QObject* Component);
// Installs Extension (empty: none) and returns the previous one.
TComponentTranslatorExtension SetComponentTranslatorExtension(TComponentTranslatorExtension Extension);
