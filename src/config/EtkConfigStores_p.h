// EtkConfigStores_p.h: helpers private to the two configuration stores (the DOM store and the fast
// store): list item encoding, UTF-8 text, filling string lists, and the report of a wait for a held
// file. Not for callers of the stores. Plain functions; one thread at a time per store.
#pragma once
#include <QString>
#include <QStringList>
#include <QStringView>
#include <chrono>
#include <functional>
#include <string_view>
#include <vector>

#include "config/EtkConfigIntf.h"

class TStringList;

// How long a store waits for the process-wide configuration semaphore at most.
constexpr auto ConfigSemaphoreWait = std::chrono::milliseconds(15000);

// Joins Items with "|"; "|" and "#" inside an item become "#" + four upper-case hex digits of the
// code unit. WithLetters puts the type letter "s" before each item.
QString EncodeListItems(const QStringList& Items, bool WithLetters);
// The reverse of EncodeListItems; "#" not followed by four hex digits stays as it is. WithLetters
// drops the first character (the type letter) of each item. Empty text is an empty list.
QStringList DecodeListItems(QStringView Text, bool WithLetters);

// Replaces the content of List by Items in their order; a sorted list is filled unsorted and sorted
// again afterwards (also when filling raises), and observers see one change.
void Fill(TStringList& List, const QStringList& Items);
QStringList ToQStringList(const TStringList& List);

// Splits the raw text of a found key into its type ("sibl".indexOf of the letter) and the data
// after the letter. False, with Typ -1 and empty Data, when the key is missing or the letter unknown.
bool SplitRawData(bool Found, const QString& Text, int& Typ, QString& Data);

// UTF-8 text of a document. QString::fromUtf8 drops a leading U+FEFF as a byte-order mark; inside
// a document it is text.
QString FromUtf8Text(std::string_view Text);

QString NameWithoutFolder(const QString& FileName);
// A missing file is read-only when its folder can be neither created nor written to.
bool IsConfigFileReadonly(const QString& FileName);

// Operations both stores carry out through their public reads and writes alone. Defined in the
// source for TEtkConfigXML and TEtkConfigXMLFast.
template <class TStore>
void ReadStoreFont(TStore& Store, const QString& Key, TEtkFontData& Font);
template <class TStore>
void WriteStoreFont(TStore& Store, const QString& Key, const TEtkFontData& Font);
template <class TStore>
int ReadStoreRectCount(TStore& Store, const QString& Key);
template <class TStore>
bool ReadStoreRect(TStore& Store, const QString& Key, std::vector<TEtkRect>& Rects, int High);
template <class TStore>
void WriteStoreRect(TStore& Store, const QString& Key, const std::vector<TEtkRect>& Rects, int High);
template <class TStore>
void AssignStoreData(TStore& Store, TStore& Source, const QString& Key);
template <class TStore>
void ExtractStoreTexte(TStore& Store, QStringList& KeyList, const QStringList& Sprachen);

// Tells a store's wait handler, once for all attempts of one read or write, that the store waits for
// its file, with the record of the project-file lock beside it.
class TFileWaitReport {
public:
    TFileWaitReport(const TWaitForFileEvent& Handler, const QString& FileName) : FHandler(Handler), FFileName(FileName) {}
    // What OpenFileWaitForLock calls when an attempt finds the file held.
    std::function<void()> OnWait();

private:
    const TWaitForFileEvent& FHandler;
    QString FFileName;
    bool FReported = false;
};
