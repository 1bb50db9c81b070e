// BLErrorCascade.h: typed, time-stamped error records and the cascade that collects them, renders
// them as text, saves them and shows them. A cascade owns the records it holds. Records and cascades
// belong to one thread at a time; Show and the details functions ask the presenter (any thread).
// SaveToFile reports failures in its result; nothing here raises for missing data.
#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <exception>
#include <initializer_list>
#include <memory>
#include <vector>

#include "errors/EtkDialogs.h"

enum class TBLErrorTyp : int { etNone = 0, etWarnung = 1, etFehler = 2, etInfo = 3 };

class TBLError {
public:
    void Clear();
    void Assign(const TBLError& Source);
    // DataText[i] and DataData[i] become the line " name : value", up to the shorter list.
    void Init(const QString& ErrorText, const QStringList& DataText, TBLErrorTyp Typ, const QStringList& DataData);
    // The data lines as they are.
    void Init(const QString& ErrorText, const QStringList& Data, TBLErrorTyp Typ);
    void Init(const QString& ErrorText, std::initializer_list<QString> DataText, TBLErrorTyp Typ,
              std::initializer_list<QString> DataData);
    // The message in Sprache (English when empty); with ExtInfo the type, time and data lines too.
    QString AsString(const QString& Sprache, bool ExtInfo) const;

    const QString& Id() const { return FId; }
    void SetId(const QString& Value) { FId = Value; }
    const QString& Text() const { return FText; }
    const QStringList& Data() const { return FData; }
    const QDateTime& Time() const { return FTime; }
    void SetTime(const QDateTime& Value) { FTime = Value; }
    TBLErrorTyp Typ() const { return FTyp; }

private:
    QString FId;
    QString FText;    // usually a marked German text
    QStringList FData;
    QDateTime FTime;  // local time of Init
    TBLErrorTyp FTyp = TBLErrorTyp::etNone;
};

class TBLErrorCascade {
public:
    TBLErrorCascade() = default;
    TBLErrorCascade(const TBLErrorCascade&) = delete;
    TBLErrorCascade& operator=(const TBLErrorCascade&) = delete;

    // Each Add form creates a record with the matching Init and returns it (owned by the cascade).
    TBLError* Add(const QString& ErrorText, const QStringList& DataText, TBLErrorTyp Typ, const QStringList& DataData);
    TBLError* Add(const QString& ErrorText, const QStringList& Data, TBLErrorTyp Typ);
    TBLError* Add(const QString& ErrorText, std::initializer_list<QString> DataText, TBLErrorTyp Typ,
                  std::initializer_list<QString> DataData);
    // Appends copies of all records of Source.
    void Add(const TBLErrorCascade& Source);
    TBLError* AddError(const QString& ErrorText, const QStringList& DataText, const QStringList& DataData);
    TBLError* AddError(const QString& ErrorText, const QStringList& Data = {});
    TBLError* AddError(const QString& ErrorText, std::initializer_list<QString> DataText,
                       std::initializer_list<QString> DataData);
    TBLError* AddWarning(const QString& ErrorText, const QStringList& DataText, const QStringList& DataData);
    TBLError* AddWarning(const QString& ErrorText, const QStringList& Data = {});
    TBLError* AddWarning(const QString& ErrorText, std::initializer_list<QString> DataText,
                         std::initializer_list<QString> DataData);
    // One record per text, all of type Typ.
    void AddStrings(const QStringList& Texts, TBLErrorTyp Typ);
    void AddStrings(const TBLErrorCascade& Source) { Add(Source); }
    // Replaces the records by copies of Source's.
    void Assign(const TBLErrorCascade& Source);
    void Clear() { FItems.clear(); }

    // Every record's AsString (Sprache, true), without separators.
    QString AsString(const QString& Sprache) const;
    // Clears StrList, then one line per record, prefixed "[W] "/"[E] " when FLogWithMsgIdent is set.
    void GetAsStrings(QStringList& StrList, const QString& Sprache) const;
    // Appends every record's message without type, time and data.
    void AddToList(QStringList& StrList, const QString& Sprache) const;

    int Count() const { return static_cast<int>(FItems.size()); }
    TBLError* GetItems(int Index) const;  // null when Index is out of range
    TBLError* Last() const;               // null when empty
    int ErrorCount() const;
    int WarningCount() const;
    int InfoCount() const;  // etInfo and etNone
    bool ContainsError() const { return ErrorCount() > 0; }
    bool ContainsWarning() const { return WarningCount() > 0; }

    bool LogWithMsgIdent() const { return FLogWithMsgIdent; }
    void SetLogWithMsgIdent(bool Value) { FLogWithMsgIdent = Value; }

    // Msg (and E's message on a new line) with the buttons "Details..." and OK; unless the answer is
    // OK the error-details window shows the records as well, titled DialogTitle.
    void Show(const QString& Msg, const std::exception* E, const QString& DialogTitle,
              const QString& FileNameForSave, const QString& InitialDirForSave,
              TMsgDlgType DlgType = TMsgDlgType::mtError) const;
    // GetAsStrings into LogFile as UTF-16 little endian with byte-order mark, replacing the file; the
    // folder is created when missing. False when LogFile is empty or cannot be written.
    bool SaveToFile(const QString& LogFile, const QString& Language) const;

private:
    TBLError* Append();

    std::vector<std::unique_ptr<TBLError>> FItems;
    bool FLogWithMsgIdent = false;
};

// The error-details window, modal, through the presenter. Caption empty: the window's own caption.
void ShowErrorDetails(const QStringList& Lines, const QString& InitialDir, const QString& FileName,
                      const QString& Caption);
// The same with AsString (current display language, with type, time and data) of every record.
void ShowErrorCascadeDetails(const TBLErrorCascade& Cascade, const QString& InitialDir, const QString& FileName,
                             const QString& Caption);
