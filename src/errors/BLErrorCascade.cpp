/*
 * Holds typed, time-stamped error records and a cascade that owns them in the order they were
 * added. Every Add, AddError and AddWarning overload appends a fresh record through Append and
 * fills it with the matching TBLError::Init; rendering goes through TBLError::AsString, which
 * translates the stored text into the requested language and, on request, adds type, time and
 * data. GetAsStrings feeds SaveToFile, and ShowErrorCascadeDetails builds the lines that
 * ShowErrorDetails hands to the current presenter; Show offers that details window from a
 * two-button message.
 */
#include "errors/BLErrorCascade.h"

#include <QStringEncoder>
#include <algorithm>

#include "errors/BLExceptions.h"
#include "errors/EtkDialogs.h"
#include "errors/_LanguageDLL.h"
#include "platform/AtomicFile.h"
#include "platform/FileLock.h"
#include "platform/FilePaths.h"

namespace {

// Marked German names, translated later in AsString; etNone gives an empty string.
QString TypName(TBLErrorTyp Typ) {
    switch (Typ) {
    case TBLErrorTyp::etWarnung: return QStringLiteral("!!Warnung");
    case TBLErrorTyp::etFehler: return QStringLiteral("!!Fehler");
    case TBLErrorTyp::etInfo: return QStringLiteral("!!Info");
    case TBLErrorTyp::etNone: break;
    }
    return QString();
}

QStringList ToList(std::initializer_list<QString> Values) { return QStringList(Values.begin(), Values.end()); }

}  // namespace

// ---- TBLError ----

void TBLError::Clear() {
    FId.clear();
    FText.clear();
    FData.clear();
    FTime = QDateTime();
    FTyp = TBLErrorTyp::etNone;
}

// Copies all five fields, so a copied record keeps the original's Id and time stamp.
void TBLError::Assign(const TBLError& Source) {
    FId = Source.FId;
    FText = Source.FText;
    FData = Source.FData;
    FTime = Source.FTime;
    FTyp = Source.FTyp;
}

void TBLError::Init(const QString& ErrorText, const QStringList& DataText, TBLErrorTyp Typ,
                    const QStringList& DataData) {
    QStringList lines;
    // Pairs stop at the shorter list: names {"Datei", "Zeile"} with values {"a.txt"} give the
    // single line " Datei : a.txt".
    const qsizetype count = std::min(DataText.size(), DataData.size());
    for (qsizetype i = 0; i < count; ++i)
        lines.append(QLatin1Char(' ') + DataText.at(i) + QStringLiteral(" : ") + DataData.at(i));
    Init(ErrorText, lines, Typ);
}

void TBLError::Init(const QString& ErrorText, const QStringList& Data, TBLErrorTyp Typ) {
    // Clearing first means a re-initialised record loses its Id.
    Clear();
    FText = ErrorText;
    FTime = QDateTime::currentDateTime();
    FTyp = Typ;
    FData = Data;
}

void TBLError::Init(const QString& ErrorText, std::initializer_list<QString> DataText, TBLErrorTyp Typ,
                    std::initializer_list<QString> DataData) {
    Init(ErrorText, ToList(DataText), Typ, ToList(DataData));
}

QString TBLError::AsString(const QString& Sprache, bool ExtInfo) const {
    // An empty language falls back to "EN".
    const QString language = Sprache.isEmpty() ? QStringLiteral("EN") : Sprache;
    const QString message = Translate(FText, language);
    if (!ExtInfo)
        return message;
    // Each data line is followed by a blank, so the joined data ends with one.
    QString data;
    for (const QString& line : FData)
        data += line + QLatin1Char(' ');
    const QString time = FTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Typed records give "[type] time | message data", with the type name translated into the same
    // language; etNone records omit the bracket.
    if (FTyp != TBLErrorTyp::etNone)
        return QStringLiteral("[%1] %2 | %3").arg(Translate(TypName(FTyp), language), time, message + QLatin1Char(' ') + data);
    return QStringLiteral("%1 | %2").arg(time, message + QLatin1Char(' ') + data);
}

// ---- TBLErrorCascade ----

TBLError* TBLErrorCascade::Append() {
    // Records sit behind unique_ptr, so the pointers returned by Add stay valid when the vector
    // grows, until Clear or the cascade's destruction.
    FItems.push_back(std::make_unique<TBLError>());
    return FItems.back().get();
}

TBLError* TBLErrorCascade::Add(const QString& ErrorText, const QStringList& DataText, TBLErrorTyp Typ,
                               const QStringList& DataData) {
    TBLError* item = Append();
    item->Init(ErrorText, DataText, Typ, DataData);
    return item;
}

TBLError* TBLErrorCascade::Add(const QString& ErrorText, const QStringList& Data, TBLErrorTyp Typ) {
    TBLError* item = Append();
    item->Init(ErrorText, Data, Typ);
    return item;
}

TBLError* TBLErrorCascade::Add(const QString& ErrorText, std::initializer_list<QString> DataText, TBLErrorTyp Typ,
                               std::initializer_list<QString> DataData) {
    return Add(ErrorText, ToList(DataText), Typ, ToList(DataData));
}

void TBLErrorCascade::Add(const TBLErrorCascade& Source) {
    // Counted first: Source may be this cascade.
    const int count = Source.Count();
    for (int i = 0; i < count; ++i)
        Append()->Assign(*Source.FItems[static_cast<std::size_t>(i)]);
}

TBLError* TBLErrorCascade::AddError(const QString& ErrorText, const QStringList& DataText, const QStringList& DataData) {
    return Add(ErrorText, DataText, TBLErrorTyp::etFehler, DataData);
}

TBLError* TBLErrorCascade::AddError(const QString& ErrorText, const QStringList& Data) {
    return Add(ErrorText, Data, TBLErrorTyp::etFehler);
}

TBLError* TBLErrorCascade::AddError(const QString& ErrorText, std::initializer_list<QString> DataText,
                                    std::initializer_list<QString> DataData) {
    return Add(ErrorText, DataText, TBLErrorTyp::etFehler, DataData);
}

TBLError* TBLErrorCascade::AddWarning(const QString& ErrorText, const QStringList& DataText,
                                      const QStringList& DataData) {
    return Add(ErrorText, DataText, TBLErrorTyp::etWarnung, DataData);
}

TBLError* TBLErrorCascade::AddWarning(const QString& ErrorText, const QStringList& Data) {
    return Add(ErrorText, Data, TBLErrorTyp::etWarnung);
}

TBLError* TBLErrorCascade::AddWarning(const QString& ErrorText, std::initializer_list<QString> DataText,
                                      std::initializer_list<QString> DataData) {
    return Add(ErrorText, DataText, TBLErrorTyp::etWarnung, DataData);
}

void TBLErrorCascade::AddStrings(const QStringList& Texts, TBLErrorTyp Typ) {
    for (const QString& text : Texts)
        Add(text, QStringList(), Typ);
}

void TBLErrorCascade::Assign(const TBLErrorCascade& Source) {
    // Without this check Clear would empty the cascade and there would be nothing left to copy.
    if (&Source == this)
        return;
    Clear();
    Add(Source);
}

QString TBLErrorCascade::AsString(const QString& Sprache) const {
    QString result;
    for (const auto& item : FItems)
        result += item->AsString(Sprache, true);
    return result;
}

void TBLErrorCascade::GetAsStrings(QStringList& StrList, const QString& Sprache) const {
    StrList.clear();
    for (const auto& item : FItems) {
        QString prefix;
        // Only warnings and errors get a prefix; etInfo and etNone records stay unprefixed.
        if (FLogWithMsgIdent) {
            if (item->Typ() == TBLErrorTyp::etWarnung)
                prefix = QStringLiteral("[W] ");
            else if (item->Typ() == TBLErrorTyp::etFehler)
                prefix = QStringLiteral("[E] ");
        }
        StrList.append(prefix + item->AsString(Sprache, true));
    }
}

void TBLErrorCascade::AddToList(QStringList& StrList, const QString& Sprache) const {
    for (const auto& item : FItems)
        StrList.append(item->AsString(Sprache, false));
}

TBLError* TBLErrorCascade::GetItems(int Index) const {
    // Any index outside 0 to Count()-1 gives null.
    return Index >= 0 && Index < Count() ? FItems[static_cast<std::size_t>(Index)].get() : nullptr;
}

TBLError* TBLErrorCascade::Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }

int TBLErrorCascade::ErrorCount() const {
    return static_cast<int>(std::count_if(FItems.begin(), FItems.end(),
                                          [](const auto& item) { return item->Typ() == TBLErrorTyp::etFehler; }));
}

int TBLErrorCascade::WarningCount() const {
    return static_cast<int>(std::count_if(FItems.begin(), FItems.end(),
                                          [](const auto& item) { return item->Typ() == TBLErrorTyp::etWarnung; }));
}

int TBLErrorCascade::InfoCount() const {
    return static_cast<int>(std::count_if(FItems.begin(), FItems.end(), [](const auto& item) {
        // Counting etNone here makes ErrorCount, WarningCount and InfoCount add up to Count.
        return item->Typ() == TBLErrorTyp::etInfo || item->Typ() == TBLErrorTyp::etNone;
    }));
}

void TBLErrorCascade::Show(const QString& Msg, const std::exception* E, const QString& DialogTitle,
                           const QString& FileNameForSave, const QString& InitialDirForSave,
                           TMsgDlgType DlgType) const {
    QString text = Msg;
    if (E)
        text += QStringLiteral("\r\n") + ExceptionMessage(*E);
    // "Details..." answers 7 (the No kind's result), OK answers 1.
    const int answer = MessageDlgWithCaptions(nullptr, GetDialogTitle(), {QStringLiteral("!!Details..."), QStringLiteral("OK")},
                                              text, DlgType, MsgDlgButtons({TMsgDlgBtn::mbNo, TMsgDlgBtn::mbOK}),
                                              TMsgDlgBtn::mbOK);
    if (answer != TPresenterAnswer::Ok)
        ShowErrorCascadeDetails(*this, InitialDirForSave, FileNameForSave, DialogTitle);
}

bool TBLErrorCascade::SaveToFile(const QString& LogFile, const QString& Language) const {
    if (LogFile.isEmpty())
        return false;
    // A name without a folder part skips folder creation; a folder that cannot be created ends
    // with false before anything is written.
    if (const QString folder = Platform::ExtractFilePath(LogFile); !folder.isEmpty() && !Platform::ForceFolders(folder))
        return false;
    QStringList lines;
    GetAsStrings(lines, Language);
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    // UTF-16 little endian with byte-order mark: the text "A" is written as the bytes FF FE 41 00.
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray bytes = encoder.encode(text);
    return static_cast<bool>(Platform::ReplaceFileContent(LogFile, bytes));
}

void ShowErrorDetails(const QStringList& Lines, const QString& InitialDir, const QString& FileName,
                      const QString& Caption) {
    TPresenterErrorDetails request;
    request.Lines = Lines;
    request.InitialDir = InitialDir;
    request.FileName = FileName;
    // An empty Caption takes the translated "Fehlerdetails".
    request.Caption = Caption.isEmpty() ? Translate(QStringLiteral("!!Fehlerdetails")) : Caption;
    CurrentPresenter().PresentErrorDetails(request);
}

void ShowErrorCascadeDetails(const TBLErrorCascade& Cascade, const QString& InitialDir, const QString& FileName,
                             const QString& Caption) {
    QStringList lines;
    // The language is the current display language rather than a parameter, and unlike
    // GetAsStrings no "[W]"/"[E]" prefixes are added.
    const QString language = GetLanguage();
    for (int i = 0; i < Cascade.Count(); ++i)
        lines.append(Cascade.GetItems(i)->AsString(language, true));
    ShowErrorDetails(lines, InitialDir, FileName, Caption);
}
