// The language model of TEtkConfig: the table of the 43 catalogue languages, the language lists and
// current languages of a catalogue, texts in several languages, and the mapping of the user's
// language onto a code of the table.
#include "config/EtkConfig.h"

#include <QLocale>
#include <algorithm>
#include <array>

#include "errors/EtkTypes.h"
#include "errors/_LanguageDLL.h"
#include "platform/Registry.h"
#include "util/DisplayServices.h"
#include "util/StringList.h"

namespace {

// One language. Sub and Primary are the high and low byte of its Windows language identifier as two
// hexadecimal digits; an empty Sub matches any high byte. Code page, right-to-left and locale are
// kept for the language's users; the operations here do not read them.
struct TLanguageRow {
    // Each field is a view of a UTF-16 literal in LanguageTable, so a row costs no allocation;
    // toString() makes the QString that the methods return.
    QStringView Code;
    QStringView GermanName;
    // Sub and Primary are compared as text with the upper-case, zero-padded two-digit hex that
    // LanguageCodeFromLangId builds, so a row must spell them the same way, e.g. "0A", not "a".
    QStringView Sub;
    QStringView Primary;
    QStringView OwnName;
    QStringView CodePage;
    QStringView RightToLeft;
    QStringView Locale;
};

// The order of the rows carries meaning: a row's position is the index of GetIndexBySprachKrz and
// GetSprachKrzByIndex, GetAllSprachKrz lists the codes in this order, and LanguageCodeFromLangId
// takes the first row with an empty Sub when none matches exactly, so 0x0416 gives PT, never PB,
// which shares Primary "16". Moving or inserting a row changes every index these methods hand out.
constexpr std::array<TLanguageRow, 43> LanguageTable{{
    {u"DE", u"!!Deutsch", u"", u"07", u"Deutsch", u"1252", u"0", u"de_DE"},
    {u"EN", u"!!Englisch", u"08", u"09", u"English", u"1252", u"0", u"en_GB"},
    {u"FR", u"!!Französisch", u"", u"0C", u"Français", u"1252", u"0", u"fr_FR"},
    {u"ES", u"!!Spanisch", u"", u"0A", u"Español", u"1252", u"0", u""},
    {u"MX", u"!!Mexikanisch", u"08", u"0A", u"Español mexicano", u"1252", u"0", u"es_MX"},
    {u"IT", u"!!Italienisch", u"", u"10", u"Italiano", u"1252", u"0", u""},
    {u"PT", u"!!Portugiesisch", u"", u"16", u"Português", u"1252", u"0", u""},
    {u"PB", u"!!Portugiesisch(BRA)", u"", u"16", u"Português brasileiro", u"1252", u"0", u""},
    {u"NL", u"!!Niederländisch", u"", u"13", u"Nederlands", u"1252", u"0", u""},
    {u"DA", u"!!Dänisch", u"", u"06", u"Dansk", u"1252", u"0", u""},
    {u"FI", u"!!Finnisch", u"", u"0B", u"Suomi", u"1252", u"0", u""},
    {u"NO", u"!!Norwegisch", u"", u"14", u"Norsk", u"1252", u"0", u""},
    {u"SV", u"!!Schwedisch", u"", u"1D", u"Svenska", u"1252", u"0", u""},
    {u"US", u"!!Englisch (USA)", u"", u"09", u"English (USA)", u"1252", u"0", u"en_US"},
    {u"EL", u"!!Griechisch", u"", u"08", u"Ellinika", u"1253", u"0", u""},
    {u"BG", u"!!Bulgarisch", u"", u"02", u"Balgarski", u"1251", u"0", u""},
    {u"ET", u"!!Estnisch", u"", u"25", u"Eesti", u"1257", u"0", u""},
    {u"HR", u"!!Kroatisch", u"", u"1A", u"Hrvatski", u"1250", u"0", u""},
    {u"LV", u"!!Lettisch", u"", u"26", u"Latviešu", u"1257", u"0", u""},
    {u"LT", u"!!Litauisch", u"", u"27", u"Lietuviu", u"1257", u"0", u""},
    {u"PL", u"!!Polnisch", u"", u"15", u"Polski", u"1252", u"0", u""},
    {u"RO", u"!!Rumänisch", u"", u"18", u"Româna", u"1250", u"0", u""},
    {u"RU", u"!!Russisch", u"", u"19", u"Russkij", u"1251", u"0", u""},
    {u"SK", u"!!Slowakisch", u"", u"1B", u"Slovenský", u"1250", u"0", u""},
    {u"SL", u"!!Slowenisch", u"", u"24", u"Slovenščina", u"1250", u"0", u""},
    {u"BS", u"!!Bosnisch  ", u"14", u"1A", u"Bosanski", u"1250", u"0", u""},
    {u"CS", u"!!Tschechisch", u"", u"05", u"Český", u"1252", u"0", u""},
    {u"TR", u"!!Türkisch", u"", u"1F", u"Türkçe", u"1254", u"0", u""},
    {u"HU", u"!!Ungarisch", u"", u"0E", u"Magyar", u"1252", u"0", u""},
    {u"SR", u"!!Serbisch", u"", u"1A", u"Srpski", u"1250", u"0", u""},
    {u"UK", u"!!Ukrainisch", u"", u"22", u"Ukrajina", u"1251", u"0", u""},
    {u"AZ", u"!!Aserbaidschanisch", u"08", u"2C", u"Azɘrbaycan", u"1251", u"0", u"az_AZ"},
    {u"AR", u"!!Arabisch", u"", u"01", u"Άrabĩ", u"1256", u"1", u""},
    {u"HE", u"!!Hebräisch", u"", u"0D", u"עברית", u"1255", u"1", u""},
    {u"JA", u"!!Japanisch", u"", u"11", u"Nihongo", u"932", u"0", u""},
    {u"KO", u"!!Koreanisch", u"", u"12", u"한국어", u"949", u"0", u""},
    {u"ZH", u"!!Chinesisch", u"", u"04", u"中國人", u"936", u"0", u"zh-cn"},
    {u"ZT", u"!!Chinesisch (traditionell)", u"0C", u"04", u"繁體中文", u"950", u"0", u"zh-Hant"},
    {u"TW", u"!!Taiwanisch", u"04", u"04", u"臺灣閩南語", u"904", u"0", u"zh-TW"},
    {u"FA", u"!!Persisch/Iranisch", u"", u"29", u"Fârsi", u"1256", u"1", u""},
    {u"ID", u"!!Indonesisch", u"04", u"21", u"Bahasa Indonesia", u"1252", u"0", u"id_ID"},
    {u"TH", u"!!Thailändisch", u"04", u"1E", u"ภาษาไทย", u"874", u"0", u"th_TH"},
    {u"VI", u"!!Vietnamesisch", u"04", u"2A", u"Tiếng Việt", u"1258", u"0", u"vi_VN"},
}};

// Kept as an int so the index loops and range checks compare int with int.
constexpr int LanguageCount = static_cast<int>(LanguageTable.size());

constexpr QLatin1String German("DE");
constexpr QLatin1String English("EN");
// Keys passed to ReadStrings; each holds one list of language codes.
constexpr QLatin1String ViewerLanguagesKey("VIEWER\\LANGUAGES");
constexpr QLatin1String InstLanguagesKey("INSTALL\\AVAILLANG");
constexpr QLatin1String DataBaseLanguagesKey("DATABASE\\LANGUAGES");
constexpr QLatin1String DokuLanguagesKey("DATABASE\\Doku\\LANGUAGES");
constexpr QLatin1String FallbackLanguagesKey("DATABASE\\LANGUAGESFALLBACK");
// Name of the value under RodUviLanguageKey that holds the viewer language while RodUvi runs.
constexpr QLatin1String RodUviLanguageValue("Akt.Sprache");
// The BLSP attribute of a multi-language key tells whether its texts are file names (FILE) or
// plain strings (ML); ReadMultiSprache treats any value other than FILE like ML.
constexpr QLatin1String ModeAttribute("BLSP");
constexpr QLatin1String FileMode("FILE");
constexpr QLatin1String StringMode("ML");
// Attribute holding the GUID of a multi-language text.
constexpr QLatin1String GuidAttribute("GUID");

// Taken by value so the caller's list stays as it was; an empty list becomes the single code DE,
// so each language list read through it has at least one entry.
QStringList OrGerman(QStringList List) {
    if (List.isEmpty())
        List.append(German);
    return List;
}

// Widths come from the current display services, so they are in that service's units and depend on
// its font; every column computation below goes through this one function.
int TextWidth(const QString& Text) { return CurrentDisplayServices().TextWidth(Text); }

// Blanks, one at a time, until their width exceeds Limit.
QString BlanksWiderThan(int Limit) {
    // Example: a blank 4 wide and Limit 10 give three blanks (width 12), the first count whose
    // width exceeds 10.
    QString blanks;
    // A font whose blank has no width would never get there.
    if (TextWidth(QStringLiteral(" ")) <= 0)
        return blanks;
    // The test comes before appending, so when the empty text already measures more than Limit
    // nothing is appended.
    while (TextWidth(blanks) <= Limit)
        blanks.append(QLatin1Char(' '));
    return blanks;
}

// ---- The user's locale as a Windows language identifier ----

struct TLocaleLangId {
    QLocale::Language Language;
    QLocale::Script Script;        // AnyScript: every script
    QLocale::Territory Territory;  // AnyTerritory: the language's default
    // The identifier that LanguageCodeFromLangId splits into Sub (high byte) and Primary (low
    // byte).
    quint16 LangId;
};

// The languages of the table; more specific rows come first.
constexpr TLocaleLangId LocaleLangIds[] = {
    {QLocale::German, QLocale::AnyScript, QLocale::Austria, 0x0C07},
    {QLocale::German, QLocale::AnyScript, QLocale::Switzerland, 0x0807},
    {QLocale::German, QLocale::AnyScript, QLocale::Luxembourg, 0x1007},
    {QLocale::German, QLocale::AnyScript, QLocale::Liechtenstein, 0x1407},
    {QLocale::German, QLocale::AnyScript, QLocale::AnyTerritory, 0x0407},
    {QLocale::English, QLocale::AnyScript, QLocale::UnitedKingdom, 0x0809},
    {QLocale::English, QLocale::AnyScript, QLocale::Australia, 0x0C09},
    {QLocale::English, QLocale::AnyScript, QLocale::Canada, 0x1009},
    {QLocale::English, QLocale::AnyScript, QLocale::NewZealand, 0x1409},
    {QLocale::English, QLocale::AnyScript, QLocale::Ireland, 0x1809},
    {QLocale::English, QLocale::AnyScript, QLocale::SouthAfrica, 0x1C09},
    {QLocale::English, QLocale::AnyScript, QLocale::India, 0x4009},
    {QLocale::English, QLocale::AnyScript, QLocale::AnyTerritory, 0x0409},
    {QLocale::French, QLocale::AnyScript, QLocale::Belgium, 0x080C},
    {QLocale::French, QLocale::AnyScript, QLocale::Canada, 0x0C0C},
    {QLocale::French, QLocale::AnyScript, QLocale::Switzerland, 0x100C},
    {QLocale::French, QLocale::AnyScript, QLocale::Luxembourg, 0x140C},
    {QLocale::French, QLocale::AnyScript, QLocale::AnyTerritory, 0x040C},
    {QLocale::Spanish, QLocale::AnyScript, QLocale::Mexico, 0x080A},
    {QLocale::Spanish, QLocale::AnyScript, QLocale::AnyTerritory, 0x0C0A},
    {QLocale::Italian, QLocale::AnyScript, QLocale::Switzerland, 0x0810},
    {QLocale::Italian, QLocale::AnyScript, QLocale::AnyTerritory, 0x0410},
    {QLocale::Portuguese, QLocale::AnyScript, QLocale::Portugal, 0x0816},
    {QLocale::Portuguese, QLocale::AnyScript, QLocale::AnyTerritory, 0x0416},
    {QLocale::Dutch, QLocale::AnyScript, QLocale::Belgium, 0x0813},
    {QLocale::Dutch, QLocale::AnyScript, QLocale::AnyTerritory, 0x0413},
    {QLocale::Danish, QLocale::AnyScript, QLocale::AnyTerritory, 0x0406},
    {QLocale::Finnish, QLocale::AnyScript, QLocale::AnyTerritory, 0x040B},
    {QLocale::NorwegianBokmal, QLocale::AnyScript, QLocale::AnyTerritory, 0x0414},
    {QLocale::NorwegianNynorsk, QLocale::AnyScript, QLocale::AnyTerritory, 0x0814},
    {QLocale::Swedish, QLocale::AnyScript, QLocale::AnyTerritory, 0x041D},
    {QLocale::Greek, QLocale::AnyScript, QLocale::AnyTerritory, 0x0408},
    {QLocale::Bulgarian, QLocale::AnyScript, QLocale::AnyTerritory, 0x0402},
    {QLocale::Estonian, QLocale::AnyScript, QLocale::AnyTerritory, 0x0425},
    {QLocale::Croatian, QLocale::AnyScript, QLocale::AnyTerritory, 0x041A},
    {QLocale::Latvian, QLocale::AnyScript, QLocale::AnyTerritory, 0x0426},
    {QLocale::Lithuanian, QLocale::AnyScript, QLocale::AnyTerritory, 0x0427},
    {QLocale::Polish, QLocale::AnyScript, QLocale::AnyTerritory, 0x0415},
    {QLocale::Romanian, QLocale::AnyScript, QLocale::AnyTerritory, 0x0418},
    {QLocale::Russian, QLocale::AnyScript, QLocale::AnyTerritory, 0x0419},
    {QLocale::Slovak, QLocale::AnyScript, QLocale::AnyTerritory, 0x041B},
    {QLocale::Slovenian, QLocale::AnyScript, QLocale::AnyTerritory, 0x0424},
    {QLocale::Bosnian, QLocale::CyrillicScript, QLocale::AnyTerritory, 0x201A},
    {QLocale::Bosnian, QLocale::AnyScript, QLocale::AnyTerritory, 0x141A},
    {QLocale::Czech, QLocale::AnyScript, QLocale::AnyTerritory, 0x0405},
    {QLocale::Turkish, QLocale::AnyScript, QLocale::AnyTerritory, 0x041F},
    {QLocale::Hungarian, QLocale::AnyScript, QLocale::AnyTerritory, 0x040E},
    {QLocale::Serbian, QLocale::LatinScript, QLocale::AnyTerritory, 0x241A},
    {QLocale::Serbian, QLocale::AnyScript, QLocale::AnyTerritory, 0x281A},
    {QLocale::Ukrainian, QLocale::AnyScript, QLocale::AnyTerritory, 0x0422},
    {QLocale::Azerbaijani, QLocale::CyrillicScript, QLocale::AnyTerritory, 0x082C},
    {QLocale::Azerbaijani, QLocale::AnyScript, QLocale::AnyTerritory, 0x042C},
    {QLocale::Arabic, QLocale::AnyScript, QLocale::AnyTerritory, 0x0401},
    {QLocale::Hebrew, QLocale::AnyScript, QLocale::AnyTerritory, 0x040D},
    {QLocale::Japanese, QLocale::AnyScript, QLocale::AnyTerritory, 0x0411},
    {QLocale::Korean, QLocale::AnyScript, QLocale::AnyTerritory, 0x0412},
    {QLocale::Chinese, QLocale::AnyScript, QLocale::Taiwan, 0x0404},
    {QLocale::Chinese, QLocale::AnyScript, QLocale::HongKong, 0x0C04},
    {QLocale::Chinese, QLocale::AnyScript, QLocale::Singapore, 0x1004},
    {QLocale::Chinese, QLocale::AnyScript, QLocale::Macao, 0x1404},
    {QLocale::Chinese, QLocale::AnyScript, QLocale::AnyTerritory, 0x0804},
    {QLocale::Persian, QLocale::AnyScript, QLocale::AnyTerritory, 0x0429},
    {QLocale::Indonesian, QLocale::AnyScript, QLocale::AnyTerritory, 0x0421},
    {QLocale::Thai, QLocale::AnyScript, QLocale::AnyTerritory, 0x041E},
    {QLocale::Vietnamese, QLocale::AnyScript, QLocale::AnyTerritory, 0x042A},
};

// 0 for a language outside the table.
quint16 LangIdOfLocale(const QLocale& Locale) {
    // The first row that fits wins, which is why the specific rows precede the catch-all of their
    // language: German in Switzerland stops at 0x0807, while German in Germany has no row of its
    // own and falls through to 0x0407.
    for (const TLocaleLangId& row : LocaleLangIds)
        if (row.Language == Locale.language() &&
            (row.Script == QLocale::AnyScript || row.Script == Locale.script()) &&
            (row.Territory == QLocale::AnyTerritory || row.Territory == Locale.territory()))
            return row.LangId;
    // LanguageCodeFromLangId turns 0 into Primary "00", which no table row has, so the caller's
    // default is used.
    return 0;
}

// The language the user reads: the first of LANGUAGE, else LC_ALL, LC_MESSAGES or LANG.
QLocale UserLocale() {
    // uiLanguages() lists the preferred language first; an empty list falls back to the system
    // locale itself.
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() ? QLocale::system() : QLocale(languages.first());
}

}  // namespace

// ---- The table ---------------------------------------------------------------------------------------

int TEtkConfig::GetIndexBySprachKrz(const QString& Sprache) {
    // Upper-casing makes the lookup ignore case: "de" and "De" both give 0. An unknown code gives
    // -1.
    const QString code = Sprache.toUpper();
    for (int i = 0; i < LanguageCount; ++i)
        if (LanguageTable[i].Code == code)
            return i;
    return -1;
}

// The inverse of GetIndexBySprachKrz; an index outside 0..42 gives an empty string instead of
// reading past the array.
QString TEtkConfig::GetSprachKrzByIndex(int Index) {
    if (Index < 0 || Index >= LanguageCount)
        return {};
    return LanguageTable[Index].Code.toString();
}

// Returns the German name as stored in the table, untranslated, and empty for an unknown code;
// GetLangTextBySprachKrz passes it through Translate for display.
QString TEtkConfig::GetLangText(const QString& Sprache) {
    const int index = GetIndexBySprachKrz(Sprache);
    return index < 0 ? QString() : LanguageTable[index].GermanName.toString();
}

// All 43 codes in table order; RodUviWidensLanguages makes this the language list when it applies.
QStringList TEtkConfig::GetAllSprachKrz() {
    QStringList codes;
    codes.reserve(LanguageCount);
    for (const TLanguageRow& row : LanguageTable)
        codes.append(row.Code.toString());
    return codes;
}

// Unlike GetIndexBySprachKrz this compares as given, without upper-casing, so "de" is not a valid
// token while "DE" is.
bool TEtkConfig::IsValidLangToken(const QString& Sprache) {
    return std::any_of(LanguageTable.cbegin(), LanguageTable.cend(),
                       [&](const TLanguageRow& row) { return row.Code == Sprache; });
}

// The widest code as measured, not the longest in characters, so it is the column width that
// FormatLangKurzForDisplay pads to.
int TEtkConfig::GetMaxLenForLangKurz() {
    int maxWidth = 0;
    for (const TLanguageRow& row : LanguageTable)
        maxWidth = std::max(maxWidth, TextWidth(row.Code.toString()));
    return maxWidth;
}

QString TEtkConfig::FormatLangKurzForDisplay(const QString& Value, int Maxlen) {
    // The blanks are wider than Maxlen - width(Value) + 10, so Value plus blanks is wider than
    // Maxlen + 10 for each code: with Maxlen 30 and a code 20 wide, blanks wider than 20 follow,
    // and all codes end beyond the same column.
    return Value + BlanksWiderThan(Maxlen - TextWidth(Value) + 10);
}

// Without ExtFormat the language's own name alone, e.g. "Dansk" for "da". With it, the translated
// German name, then blanks, then the own name in brackets; an unknown code gives empty text either
// way.
QString TEtkConfig::GetLangTextBySprachKrz(const QString& Sprache, bool ExtFormat) {
    const int index = GetIndexBySprachKrz(Sprache);
    if (index < 0)
        return {};
    const TLanguageRow& row = LanguageTable[index];
    if (!ExtFormat)
        return row.OwnName.toString();
    const QString translated = Translate(row.GermanName.toString());
    if (row.OwnName.isEmpty())
        return translated;
    // The own names line up behind the code column and the longest translated name.
    const int maxLen = GetMaxLenForLangKurz();
    // Width of a list line made of the padded code column followed by Name; it sets how far the
    // own name must be pushed.
    const auto leadWidth = [maxLen](const TLanguageRow& Row, const QString& Name) {
        return TextWidth(FormatLangKurzForDisplay(Row.Code.toString(), maxLen) + Name);
    };
    // The widest such line over all 43 rows, so the bracket starts at the same place whichever
    // language was asked for.
    int widest = 0;
    for (const TLanguageRow& other : LanguageTable)
        widest = std::max(widest, leadWidth(other, Translate(other.GermanName.toString())));
    // Widths are measured with the padded code in front, as the list line shows it; blanks wider
    // than widest minus this line plus 22 carry the bracket 22 units past the widest line.
    return translated + BlanksWiderThan(widest - leadWidth(row, translated) + 22) + QLatin1Char('(') +
           row.OwnName.toString() + QLatin1Char(')');
}

// ---- Lists -------------------------------------------------------------------------------------------

bool TEtkConfig::RodUviWidensLanguages(bool RodUviOberflaeche) {
    // True only when asked for, FEtkSpezifisch is off and RodUvi runs; the language lists then
    // become the whole table instead of the configured ones.
    return RodUviOberflaeche && !FEtkSpezifisch && GetRoduviIstRunning();
}

// Path below the registry root where RodUvi keeps its language; callers prefix a backslash to open
// it from the root.
QString TEtkConfig::RodUviLanguageKey() const { return FRegistryRootKey + QLatin1String("\\Sprache"); }

QStringList TEtkConfig::GetViewerSprachen(bool RodUviOberflaeche, bool SuperSetAllowedIfAvaible) {
    // RodUvi case: all 43 codes, with no superset step.
    if (RodUviWidensLanguages(RodUviOberflaeche))
        return GetAllSprachKrz();
    // The configured viewer languages, DE when none are set.
    QStringList list = OrGerman(ReadStrings(ViewerLanguagesKey));
    // With the superset flag set, database languages not yet present are appended in their own
    // order: viewer {DE, EN} and database {FR, DE} give {DE, EN, FR}.
    if (SuperSetAllowedIfAvaible && ReadBool(QStringLiteral("DATABASE\\UseLangSuperset"), false))
        for (const QString& language : GetDataBaseSprachen())
            if (!list.contains(language))
                list.append(language);
    return list;
}

QStringList TEtkConfig::GetInstSprachen(bool RodUviOberflaeche) {
    if (RodUviWidensLanguages(RodUviOberflaeche))
        return GetAllSprachKrz();
    // The installation list comes from INSTALL\AVAILLANG; the RodUvi case is handled as for the
    // viewer.
    return OrGerman(ReadStrings(InstLanguagesKey));
}

// No RodUvi widening here: the database and documentation lists are always the configured ones, DE
// when empty.
QStringList TEtkConfig::GetDataBaseSprachen() { return OrGerman(ReadStrings(DataBaseLanguagesKey)); }

QStringList TEtkConfig::GetDokuSprachen() { return OrGerman(ReadStrings(DokuLanguagesKey)); }

// ---- Current languages -------------------------------------------------------------------------------

QString TEtkConfig::ValidateLanguage(TLanguageKind Kind, const QString& Code) {
    using enum TLanguageKind;
    QStringList list;
    switch (Kind) {
    // lkViewer widens to the full table under RodUvi, lkViewerOwn never does; both take the
    // database superset when it is configured.
    case lkViewer: list = GetViewerSprachen(true, true); break;
    case lkViewerOwn: list = GetViewerSprachen(false, true); break;
    case lkDatabase: list = GetDataBaseSprachen(); break;
    case lkDoku: list = GetDokuSprachen(); break;
    case lkInstall: list = GetInstSprachen(true); break;
    }
    // An empty list gives German.
    if (list.isEmpty())
        return German;
    // Example: list {DE, FR, EN} and Code "IT" give EN; list {DE, FR} and "IT" give DE, the first
    // entry. The match is case-sensitive, so "en" is not found in {EN}.
    if (list.contains(Code))
        return Code;
    if (list.contains(English))
        return English;
    return list.first();
}

QString TEtkConfig::GetActViewerSprache() {
    // An empty member means not yet determined; the first call decides and calls SetLanguage,
    // later calls return the cached code without reading again until SetActViewerSprache replaces
    // it.
    if (FActViewerSprache.isEmpty()) {
        if (GetRoduviIstRunning()) {
            // A registry that cannot be read leaves the code empty; validation then picks one.
            Platform::TRegistry registry;
            QString stored;
            // The key path starts at the registry root; OpenKeyReadOnly opens the key for reading
            // only.
            if (registry.OpenKeyReadOnly(QLatin1Char('\\') + RodUviLanguageKey()))
                stored = registry.ReadString(RodUviLanguageValue).value_or(QString());
            FActViewerSprache = ValidateLanguage(TLanguageKind::lkViewer, stored);
        } else {
            // Without RodUvi the viewer language is the user's own setting, DE when unset,
            // validated against the viewer list without the full-table widening.
            FActViewerSprache = ValidateLanguage(TLanguageKind::lkViewerOwn,
                                                 ReadString(QStringLiteral("USER\\ViewerSprache"), German));
        }
        SetLanguage(FActViewerSprache);
    }
    return FActViewerSprache;
}

// Validated against the same list GetActViewerSprache uses in each case, so a code outside it is
// replaced by EN or the first entry before it is stored, and the cache holds the replacement.
void TEtkConfig::SetActViewerSprache(const QString& Value) {
    if (GetRoduviIstRunning()) {
        FActViewerSprache = ValidateLanguage(TLanguageKind::lkViewer, Value);
        // Not being able to keep the choice for the next start is no reason to stop this one.
        Platform::TRegistry registry;
        // The true argument lets OpenKey create the key when it is absent.
        if (registry.OpenKey(QLatin1Char('\\') + RodUviLanguageKey(), true))
            static_cast<void>(registry.WriteString(RodUviLanguageValue, FActViewerSprache));
    } else {
        FActViewerSprache = ValidateLanguage(TLanguageKind::lkViewerOwn, Value);
        WriteString(QStringLiteral("USER\\ViewerSprache"), FActViewerSprache);
    }
    // Runs in both branches, also when the registry write was skipped.
    SetLanguage(FActViewerSprache);
}

QString TEtkConfig::GetActInstSprache() {
    // Nothing is cached here: each call reads and validates again.
    return ValidateLanguage(TLanguageKind::lkInstall, ReadString(QStringLiteral("INSTALL\\INSTSPRACHE"), German));
}

QString TEtkConfig::GetActInstViewerSprache() {
    // The installation language is the default, so an unset INSTVIEWERSPRACHE follows INSTSPRACHE.
    return ValidateLanguage(TLanguageKind::lkViewerOwn,
                            ReadString(QStringLiteral("INSTALL\\INSTVIEWERSPRACHE"), GetActInstSprache()));
}

QString TEtkConfig::GetActDatabaseSprache() {
    return ValidateLanguage(TLanguageKind::lkDatabase, ReadString(QStringLiteral("USER\\DataBaseSprache"), German));
}

void TEtkConfig::SetActDatabaseSprache(const QString& Value) {
    // Validated before writing, so only a code of the database list, or its replacement, reaches
    // the configuration; the documentation setter does the same.
    WriteString(QStringLiteral("USER\\DataBaseSprache"), ValidateLanguage(TLanguageKind::lkDatabase, Value));
}

QString TEtkConfig::GetActDokuSprache() {
    return ValidateLanguage(TLanguageKind::lkDoku, ReadString(QStringLiteral("USER\\DokuSprache"), German));
}

void TEtkConfig::SetActDokuSprache(const QString& Value) {
    WriteString(QStringLiteral("USER\\DokuSprache"), ValidateLanguage(TLanguageKind::lkDoku, Value));
}

// ---- Fallback languages ------------------------------------------------------------------------------

QStringList TEtkConfig::GetDataBaseFallbackSprachen() {
    // Reads the key on every call and refreshes the cached list, so later calls of
    // DataBaseFallbackSprachenExists see this result.
    if (!FFallbackLanguages)
        FFallbackLanguages = std::make_unique<QStringList>();
    *FFallbackLanguages = ReadStrings(FallbackLanguagesKey);
    return *FFallbackLanguages;
}

// Drops the cache; the next DataBaseFallbackSprachenExists reads the key again.
void TEtkConfig::ResetFallbackLanguages() { FFallbackLanguages.reset(); }

bool TEtkConfig::DataBaseFallbackSprachenExists() {
    // Reads only when nothing is cached; an empty list gives false, and that answer stays until a
    // reset or a call of GetDataBaseFallbackSprachen.
    if (!FFallbackLanguages)
        FFallbackLanguages = std::make_unique<QStringList>(ReadStrings(FallbackLanguagesKey));
    return !FFallbackLanguages->isEmpty();
}

// Flags are shown unless the configuration turns them off.
bool TEtkConfig::EnableFlagsForLanguages() { return ReadBool(QStringLiteral("Global\\ShowLangFlags"), true); }

// ---- Texts in several languages ----------------------------------------------------------------------

void TEtkConfig::GetStandardUebersetzungen(TEtkMultiSprache& Ergebnis, const QString& Text) {
    // Clears first, so no text already in Ergebnis survives.
    Ergebnis.Clear();
    // Every language the viewer may show, the database languages of a superset included, so that a
    // default exists whichever of them becomes the viewer language.
    for (const QString& language : GetViewerSprachen(false, true))
        Ergebnis.SetText(language, Translate(Text, language));
}

void TEtkConfig::ReadMultiSprache(const QString& Key, TEtkMultiSprache& Value, const std::optional<QString>& Default) {
    // Order matters: the defaults go in before the stored texts are handed to AssignData, and the
    // GUID is set last from the key's attribute.
    Value.Clear();
    // Only the exact value FILE turns on file mode; a missing attribute or ML reads plain strings.
    const bool fileEdit = ReadAttribute(Key, ModeAttribute) == FileMode;
    Value.SetisFileEdit(fileEdit);
    if (Default)
        GetStandardUebersetzungen(Value, *Default);
    TEtkMultiSprache stored;
    // Each subkey of Key is a language code holding one text; in file mode the text is a file name
    // made absolute by ReadFileName.
    for (const QString& language : ReadKeys(Key)) {
        const QString key = JoinKey(Key, language);
        stored.SetText(language, fileEdit ? ReadFileName(key, QString()) : ReadString(key, QString()));
    }
    Value.AssignData(stored);
    Value.SetGUID(ReadAttribute(Key, GuidAttribute));
}

void TEtkConfig::WriteMultiSprache(const QString& Key, const TEtkMultiSprache& Value) {
    // One batch, so removing the old texts and writing the new ones reach the file together.
    InOneBatch(*this, [&] {
        // Old language subkeys go first, so a language removed from Value does not read back.
        DeleteSubKeys(Key);
        WriteAttribute(Key, ModeAttribute, Value.isFileEdit() ? FileMode : StringMode);
        for (int i = 0; i < Value.Count(); ++i) {
            const QString& text = Value.Texte()[i];
            // Empty texts are not written; on reading they are absent, and a default can fill
            // them.
            if (text.isEmpty())
                continue;
            const QString key = JoinKey(Key, Value.Sprachen()[i]);
            if (Value.isFileEdit())
                WriteFileName(key, text);
            else
                WriteString(key, text);
        }
        // The GUID attribute is written even when it is empty.
        WriteAttribute(Key, GuidAttribute, Value.GUID());
    });
}

QString TEtkConfig::ReadMultiSprachValue(const QString& Key, const QString& Default, const QString& Language) {
    // An empty Language means the current viewer language, which may run its first-time
    // determination and SetLanguage.
    const QString language = Language.isEmpty() ? GetActViewerSprache() : Language;
    TEtkMultiSprache value;
    ReadMultiSprache(Key, value, Default);
    // The default covers the viewer languages only; another language still gets it, translated.
    if (!value.SpracheExists(language))
        return Translate(Default, language);
    return value.GetText(language);
}

void TEtkConfig::ReadHeaderFormat(const QString& Key, TInfoHeader& Value, const QString& DefaultFields,
                                  const QString& DefaultText) {
    // The text lives under Key + "Text", read with the defaults of ReadMultiSprache; the field
    // list under Key + "Felder".
    ReadMultiSprache(Key + QLatin1String("Text"), Value.Text(), DefaultText);
    QStringList fields = ReadStrings(Key + QLatin1String("Felder"));
    // With no stored fields, each line of DefaultFields becomes one field.
    if (fields.isEmpty()) {
        TStringList lines;
        lines.SetText(DefaultFields);
        for (int i = 0; i < lines.Count(); ++i)
            fields.append(lines[i]);
    }
    Value.SetFelder(fields);
}

void TEtkConfig::WriteHeaderFormat(const QString& Key, const TInfoHeader& Value) {
    // Text and fields go out in one batch.
    InOneBatch(*this, [&] {
        WriteMultiSprache(Key + QLatin1String("Text"), Value.Text());
        WriteStrings(Key + QLatin1String("Felder"), Value.Felder());
    });
}

// ---- The user's language -----------------------------------------------------------------------------

QString LanguageCodeFromLangId(quint16 LangId, const QString& Default) {
    // Low byte as two upper-case hex digits: 0x080A gives "0A".
    const QString primary = QStringLiteral("%1").arg(LangId & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    // High byte likewise: 0x080A gives "08".
    const QString sub = QStringLiteral("%1").arg(LangId >> 8, 2, 16, QLatin1Char('0')).toUpper();
    QString result;
    // Trace 0x080A: ES has Primary "0A" and empty Sub, so result becomes ES; MX has Sub "08", an
    // exact match, and replaces it with MX. For 0x0C0A MX fails and ES stays. For 0x0409 EN's Sub
    // "08" fails and US, with empty Sub, gives US; 0x0809 gives EN.
    for (const TLanguageRow& row : LanguageTable) {
        if (row.Primary != primary)
            continue;
        if (row.Sub == sub)
            result = row.Code.toString();  // an exact match wins over an earlier one
        else if (row.Sub.isEmpty() && result.isEmpty())
            result = row.Code.toString();
    }
    // No row with this Primary, as for LangId 0, gives Default.
    return result.isEmpty() ? Default : result;
}

// A locale outside LocaleLangIds maps to LangId 0 and so to EN.
QString UserDefaultLanguageCode() { return LanguageCodeFromLangId(LangIdOfLocale(UserLocale()), English); }
