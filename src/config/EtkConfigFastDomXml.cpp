/*
 * Keeps one configuration file as a TBLKConnector tree in memory and keeps that tree in step with
 * the file on disk. Reads pass through EnsureFresh, which parses the file again when its stamp
 * changed, when it was never read, or after the refresh period. Outside a batch, every change goes
 * through Mutate, which applies it to the tree and writes the whole tree back under the semaphore.
 * Between StartCaching and EndCaching, changes are kept in a journal and written once at the end.
 * If another process wrote the file in the meantime, the journal is replayed onto that file.
 * Values are stored as text behind a type letter ('s', 'i', 'b', 'l'), while attributes are plain
 * text; StartCaching and EndCaching must be called in pairs.
 */
#include "config/EtkConfigFastDomXml.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <thread>

#include "config/EtkConfigStores_p.h"
#include "config/FastBLKReader.h"
#include "errors/EtkTypes.h"
#include "errors/_LanguageDLL.h"
#include "logging/BLLogging.h"
#include "platform/ProcessInfo.h"
#include "util/BLTypes.h"
#include "util/Presenter.h"

namespace {

void LogStoreError(const QString& Text) {
    AddToLog(TMessageLogType::tmlError, TLogChannel::lcApplication, QString(), false, Text);
}

using namespace std::chrono_literals;
// Parsing and writing each try this many times with RetryDelay between failures, so nine pauses
// (2.7 s) come on top of the lock waits before the last error is raised.
constexpr int Attempts = 10;
constexpr auto RetryDelay = 300ms;
// On reads, the file stamp is checked at most once per interval; before a write it is always
// checked.
constexpr auto ReadTestInterval = 1000ms;
// A .blk file of this size or smaller gets no backup copy.
constexpr qint64 BackupMinimumSize = 500;

// Lists are stored as the letter 'l' followed by the encoded items, which is the form ReadStrings
// decodes.
QString EncodeList(const QStringList& Items) { return QLatin1Char('l') + EncodeListItems(Items, true); }

// Versions compare part by part as numbers; "," counts as ".".
int CompareVersions(const QString& A, const QString& B) {
    // Missing parts count as 0 and text that is not a number reads as 0, so "7.4" equals "7,4.0",
    // and "7.4.10" is greater than "7.4.9" (10 > 9, not a text comparison).
    const QStringList a = QString(A).replace(QLatin1Char(','), QLatin1Char('.')).split(QLatin1Char('.'));
    const QStringList b = QString(B).replace(QLatin1Char(','), QLatin1Char('.')).split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qlonglong x = i < a.size() ? a[i].trimmed().toLongLong() : 0;
        const qlonglong y = i < b.size() ? b[i].trimmed().toLongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool AttributeTextIsTrue(const QString& Text) {
    // Only the first character decides: "1", "Ja", "true" and "x" are true, while "0", "nein" and
    // "False" are false.
    return !Text.isEmpty() && QStringLiteral("1JTWXYjtwxy").contains(Text.front());
}

void AskApplicationToTerminate() {
    // The quit call is queued, so the current call chain returns before the event loop ends;
    // without an application instance nothing happens.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace

TEtkConfigXMLFast::TEtkConfigXMLFast(QObject* AOwner)
    : QObject(AOwner), FBLKConnector(std::make_unique<TBLKConnector>()) {}

TEtkConfigXMLFast::~TEtkConfigXMLFast() {
    // Forcing the nesting count to 1 makes this single EndCaching call close even a nested batch
    // and write its changes; a failure is logged instead of being thrown out of the destructor.
    if (FCaching) {
        CacheCnt = 1;
        try {
            EndCaching();
        } catch (const std::exception& e) {
            LogStoreError(QStringLiteral("EndCaching() failed: [%1]: %2")
                              .arg(NameWithoutFolder(FFileName), QString::fromUtf8(e.what())));
        }
    }
}

// All read, batch and journal state is reset, so an open batch on the previous file is dropped
// unwritten. A file that does not exist yet is created by the first access through ReadXMLFile.
void TEtkConfigXMLFast::SetFileName(const QString& Value) {
    FEverRead = false;
    LastReadTime = {};
    LastTestFileDate = {};
    FReadStamp = {};
    FCaching = false;
    CacheCnt = 0;
    FJournal.clear();
    FileIsModified = false;
    FFileName = Value;
    if (Platform::FileExists(FFileName))
        ReadXMLFile();
}

bool TEtkConfigXMLFast::isXMLReadonly() const { return IsConfigFileReadonly(FFileName); }

// ---- reading and writing the file ----

void TEtkConfigXMLFast::EnsureFresh(bool ForRead) {
    // Inside a batch, the tree is the working copy and must not be replaced by the file.
    if (FCaching)
        return;
    const auto now = std::chrono::steady_clock::now();
    bool changed = false;
    // Before a write the stamp is always compared, so a change is never applied to an outdated
    // tree; reads compare it only once per ReadTestInterval.
    if (!ForRead || now - LastTestFileDate > ReadTestInterval) {
        const Platform::TFileStamp stamp = Platform::GetFileStamp(FFileName);
        changed = stamp.Exists && stamp != FReadStamp;
        LastTestFileDate = now;
    }
    // When nSecondsRefresh has passed without a stamp change, ReadXMLFile compares the stamp again
    // and only renews LastReadTime, so the file is not parsed again.
    if (changed || !FEverRead || now - LastReadTime > std::chrono::seconds(nSecondsRefresh))
        ReadXMLFile();
}

void TEtkConfigXMLFast::ReadXMLFile() {
    if (Platform::FileExists(FFileName)) {
        // The semaphore is waited for at most the shorter of the two periods.
        Platform::TSemaphoreGuard semaphore(std::min<std::chrono::milliseconds>(ConfigSemaphoreWait, FLockWaitPeriod));
        try {
            const Platform::TFileStamp stamp = Platform::GetFileStamp(FFileName);
            // FReadStamp is empty after a failed parse or write-through, so it never equals the
            // stamp and forces a parse.
            if (!stamp.Exists || stamp != FReadStamp) {
                ParseFile();
                FMissingReadCounter = 0;
            }
        } catch (const std::exception& e) {
            LogStoreError(QStringLiteral("LoadXMLFile() failed: [%1]: %2")
                              .arg(NameWithoutFolder(FFileName), QString::fromUtf8(e.what())));
            throw;
        }
    } else {
        // When the file is missing on the very first read, it is created with an empty root.
        ++FMissingReadCounter;
        if (!FEverRead) {
            FActKey = QStringLiteral("WriteXmlFile");
            WriteXMLFile(true);
        }
    }
    FEverRead = true;
    LastReadTime = std::chrono::steady_clock::now();
    // After five reads that find no file (the counter is reset only by a parse), an error is shown
    // and the application is asked to quit; the counter starts again at zero.
    if (FMissingReadCounter > 4) {
        PresentMessage(TPresenterKind::pkError, Translate(QStringLiteral("!!Ruridadprojekt nicht lesbar! Anwendung wird beendet")));
        FMissingReadCounter = 0;
        AskApplicationToTerminate();
    }
}

void TEtkConfigXMLFast::ParseFile() {
    QElapsedTimer timer;
    timer.start();
    bool parsed = false;
    // A single wait report is shared by all attempts of this parse.
    TFileWaitReport waitReport(FOnWaitForFile, FFileName);
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        try {
            Platform::TLockedFile file =
                OpenFileWaitForLock(FFileName, TOpenFileMode::ofmRead, true, FLockWaitPeriod, waitReport.OnWait());
            const auto check = [this](const Platform::TResult& Read) {
                if (!Read)
                    throw EStreamError(FFileName + QLatin1String(": ") + Read.ErrorText);
            };
            // Parsed piece by piece as it is read: a large file is never in memory whole beside its
            // tree. A compressed one is inflated whole first.
            QByteArray piece(256 * 1024, Qt::Uninitialized);
            qsizetype count = 0;
            check(file.Read(piece.data(), piece.size(), count));
            // The first 256 KiB chunk decides whether the file is compressed; plain files are fed
            // to the parser chunk by chunk.
            if (IsCompressedConfig(QByteArrayView(piece.constData(), count))) {
                QByteArray rest;
                check(file.ReadAll(rest));
                QByteArray bytes = piece.left(count) + rest;
                InflateConfigBytes(bytes);
                parsed = FBLKConnector->LoadFromStream(bytes, FErrorlist, FFileName);
            } else {
                FBLKConnector->BeginLoad(FFileName);
                // Reading stops at end of file (count 0) or as soon as Feed returns false.
                while (count > 0 && FBLKConnector->Feed(piece.constData(), count))
                    check(file.Read(piece.data(), piece.size(), count));
                parsed = FBLKConnector->EndLoad(FErrorlist);
            }
            const Platform::TFileStamp stamp = file.Stamp();
            file.Close();
            // A tree from a broken file is never taken for the file: the next access parses again,
            // and a write-through fails instead of replacing the file with the part that was read.
            FReadStamp = parsed ? stamp : Platform::TFileStamp{};
            // Only exceptions lead to another attempt; a parse that reported errors ends the loop
            // and is handled below.
            break;
        } catch (const Exception&) {
            // The errors of a failed attempt are dropped so that the next attempt starts clean;
            // the last failure is passed on.
            FErrorlist.clear();
            FReadStamp = {};  // the tree may hold the part read before the failure
            if (attempt == Attempts)
                throw;
            std::this_thread::sleep_for(RetryDelay);
        }
    }
    FParseTime = static_cast<quint32>(timer.elapsed());
    // Parse errors are shown together with the file name and then raised as EBLKParserError.
    if (!FErrorlist.isEmpty()) {
        PresentMessage(TPresenterKind::pkError,
                       Translate(QStringLiteral("!!Fehler in Datei:")) + QLatin1Char(' ') + NameWithoutFolder(FFileName),
                       FErrorlist + QStringList{FFileName});
        throw EBLKParserError(Translate(QStringLiteral("!!Fehler in Datei:")) + QLatin1Char(' ') + NameWithoutFolder(FFileName));
    }
    // The tree now matches the file, so there are no unwritten changes.
    FileIsModified = false;
}

QString TEtkConfigXMLFast::ProgVersion() { return Platform::FileVersionText(); }

// Only .BLK and .CFG files are stamped. ProgVersion and the date "changed" (yyyy-MM-dd) are set on
// every write. LatestVersion is only raised: with "7.5" stored and program "7.4.2", it stays
// "7.5".
void TEtkConfigXMLFast::StampRoot() {
    const QString suffix = QFileInfo(FFileName).suffix().toUpper();
    if (suffix != QLatin1String("BLK") && suffix != QLatin1String("CFG"))
        return;
    const QString progVersion = ProgVersion();
    FBLKConnector->WriteAttribute(QString(), QStringLiteral("ProgVersion"), progVersion);
    FBLKConnector->WriteAttribute(QString(), QStringLiteral("changed"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    const QString latest = FBLKConnector->ReadAttribute(QString(), QStringLiteral("LatestVersion"));
    if (latest.isEmpty() || CompareVersions(progVersion, latest) > 0)
        FBLKConnector->WriteAttribute(QString(), QStringLiteral("LatestVersion"), progVersion);
}

void TEtkConfigXMLFast::WriteBackup(const std::function<void()>& OnWait) {
    // The current file content is copied next to it with the extension ".~blk", for example
    // "proj.v2.blk" becomes "proj.v2.~blk". Files that are missing, too small or not .blk are
    // skipped, and a read that fails is ignored.
    if (QFileInfo(FFileName).suffix().toUpper() != QLatin1String("BLK"))
        return;
    const Platform::TFileStamp stamp = Platform::GetFileStamp(FFileName);
    if (!stamp.Exists || stamp.Size <= BackupMinimumSize)
        return;
    try {
        Platform::TLockedFile file = OpenFileWaitForLock(FFileName, TOpenFileMode::ofmRead, false, FLockWaitPeriod, OnWait);
        QByteArray bytes;
        if (!file.ReadAll(bytes))
            return;
        const QString backup = QFileInfo(FFileName).path() + QLatin1Char('/') + QFileInfo(FFileName).completeBaseName() +
                               QLatin1String(".~blk");
        // Not flushed: the backup is a convenience; the project file itself is written durably.
        (void)Platform::ReplaceFileContent(backup, bytes, false);
    } catch (const Exception&) {  // a failing copy is ignored
    }
}

void TEtkConfigXMLFast::WriteXMLFile(bool NeuErzeugen) {
    // Creating a file resets the tree to the root FTopElement with Version "1.1".
    if (NeuErzeugen) {
        FBLKConnector->Clear();
        FBLKConnector->RootNode()->SetTagName(FTopElement);
        FBLKConnector->WriteAttribute(QString(), QStringLiteral("Version"), QStringLiteral("1.1"));
    }
    // A read-only file is never overwritten, but it can still be created.
    if (isXMLReadonly() && !NeuErzeugen)
        return;
    if (!NeuErzeugen)
        StampRoot();
    // An empty serialization raises an error instead of truncating the file.
    const QByteArray bytes = FBLKConnector->WriteToBytes();
    if (bytes.isEmpty())
        throw EStreamError(QStringLiteral("TEtkConfigXMLFast.WriteXMLFile: MemoryStream.Size from BLKConnector is 0"));
    const QString folder = QFileInfo(FFileName).absolutePath();
    // Folders are created only for a new file.
    if (NeuErzeugen && !Platform::ForceFolders(folder))
        throw EFOpenError(FFileName + QLatin1String(": the folder cannot be created: ") + folder);

    TFileWaitReport waitReport(FOnWaitForFile, FFileName);
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        try {
            // Every attempt takes the semaphore again and makes a fresh backup before locking and
            // replacing the file.
            Platform::TSemaphoreGuard semaphore(std::min<std::chrono::milliseconds>(ConfigSemaphoreWait, FLockWaitPeriod));
            WriteBackup(waitReport.OnWait());
            // Waits while another process holds the file, then replaces it while holding it.
            Platform::TLockedFile file =
                OpenFileWaitForLock(FFileName, TOpenFileMode::ofmReadWrite, true, FLockWaitPeriod, waitReport.OnWait());
            // The content is replaced while the lock opened above is held, so readers that wait
            // for the lock never see a half-written file.
            const Platform::TResult result = Platform::ReplaceFileContent(FFileName, bytes);
            file.Close();
            if (!result) {
                throw EStreamError(QStringLiteral("TEtkConfigXMLFast.WriteXMLFile: Exception by myFileStream.CopyFrom(myMemoryStream) ") +
                                   result.ErrorText);
            }
            const Platform::TFileStamp stamp = Platform::GetFileStamp(FFileName);
            if (!stamp.Exists)
                LogStoreError(QStringLiteral("BLFileAge fail: ") + FFileName);
            // A file left empty after the write raises an error, which leads to another attempt.
            if (stamp.Exists && stamp.Size == 0)
                throw EStreamError(QStringLiteral("TEtkConfigXMLFast.WriteXMLFile: ") + FFileName + QLatin1String(" ist leer"));
            // The stamp of our own write is remembered, so the next freshness check does not parse
            // the file again.
            FReadStamp = stamp;
            return;
        } catch (const Exception&) {
            // Waiting outlasts another process holding the file, never a folder that is gone.
            if (attempt == Attempts || !Platform::FolderExists(folder))
                throw;
            std::this_thread::sleep_for(RetryDelay);
        }
    }
}

// ---- batching and changes ----

void TEtkConfigXMLFast::StartCaching() {
    // Only the outermost StartCaching brings the tree up to date and starts a new journal; nested
    // calls only count.
    if (CacheCnt == 0) {
        ReadXMLFile();
        FCaching = true;
        FJournal.clear();
    }
    ++CacheCnt;
}

void TEtkConfigXMLFast::EndCaching() {
    // An EndCaching without a matching StartCaching is ignored.
    if (CacheCnt <= 0)
        return;
    if (--CacheCnt > 0)
        return;
    FCaching = false;
    FActKey = QStringLiteral("EndCache");
    // The journal is moved out before any file access, so a failure below leaves no journal behind
    // for the next batch.
    std::vector<TMutation> journal = std::move(FJournal);
    FJournal.clear();
    // A batch whose changes had no effect writes nothing.
    if (!FileIsModified)
        return;
    FileIsModified = false;
    Platform::TSemaphoreGuard semaphore(std::min<std::chrono::milliseconds>(ConfigSemaphoreWait, FLockWaitPeriod));
    // Another process may have written while the batch was open: apply the batch to its file.
    const Platform::TFileStamp stamp = Platform::GetFileStamp(FFileName);
    // Another process wrote during the batch: its file is read and every journaled change is
    // applied again on top of it. For example, our key A and its key B both end up in the file.
    if (stamp.Exists && stamp != FReadStamp) {
        ReadXMLFile();
        for (const TMutation& change : journal)
            change(*FBLKConnector);
    }
    WriteXMLFile(false);
}

void TEtkConfigXMLFast::Mutate(const QString& Key, const TMutation& Change) {
    // Every change is journaled, even one without effect, so that replay in EndCaching reproduces
    // the batch; only effective changes mark the file as modified.
    if (FCaching) {
        if (Change(*FBLKConnector))
            FileIsModified = true;
        FJournal.push_back(Change);
        return;
    }
    // One exclusive step from the freshness check through the write.
    Platform::TSemaphoreGuard semaphore(std::min<std::chrono::milliseconds>(ConfigSemaphoreWait, FLockWaitPeriod));
    EnsureFresh(false);
    FActKey = Key;
    // A change that reports no effect causes no write.
    if (!Change(*FBLKConnector))
        return;
    try {
        FileChanged();
    } catch (...) {
        // The change did not reach the file: the next access reads the file again instead of
        // keeping a tree that differs from it.
        FReadStamp = {};
        throw;
    }
}

void TEtkConfigXMLFast::FileChanged() {
    if (FCaching) {
        FileIsModified = true;
        return;
    }
    FActKey = QStringLiteral("FileChanged");
    // After the write, ReadXMLFile normally finds the stamp unchanged and does not parse the file
    // again.
    WriteXMLFile(false);
    ReadXMLFile();
}

void TEtkConfigXMLFast::WriteRawValue(const QString& Key, const QString& Value) {
    Mutate(Key, [Key, Value](TBLKConnector& Tree) { return Tree.WriteRawString(Key, Value); });
}

// ---- values ----

QString TEtkConfigXMLFast::ReadTyped(const QString& Key, QChar Letter, bool& Ok) {
    // The node text is trimmed and must start with Letter: "i42" read with 'i' gives "42" with Ok
    // true, while "s42" gives an empty text with Ok false.
    EnsureFresh(true);
    const TBLKNodeElement* node = FBLKConnector->FindNode(Key, false);
    Ok = false;
    if (!node)
        return {};
    const QString text = TrimConfigText(node->Value());
    if (text.isEmpty() || text.front() != Letter)
        return {};
    Ok = true;
    return text.mid(1);
}

QString TEtkConfigXMLFast::ReadString(const QString& Key, const QString& Default) {
    bool ok = false;
    const QString value = ReadTyped(Key, QLatin1Char('s'), ok);
    return ok ? value : Default;
}

int TEtkConfigXMLFast::ReadInteger(const QString& Key, int Default) {
    bool ok = false;
    const QString value = ReadTyped(Key, QLatin1Char('i'), ok);
    if (!ok)
        return Default;
    // "i12x" falls back to Default because the number does not convert.
    const int number = value.toInt(&ok, 10);
    return ok ? number : Default;
}

bool TEtkConfigXMLFast::ReadBool(const QString& Key, bool Default) {
    bool ok = false;
    const QString value = ReadTyped(Key, QLatin1Char('b'), ok);
    // Any stored text other than exactly "False" reads as true, so "bfalse" is true.
    return ok ? value != QLatin1String("False") : Default;
}

QStringList TEtkConfigXMLFast::ReadStrings(const QString& Key) {
    bool ok = false;
    const QString value = ReadTyped(Key, QLatin1Char('l'), ok);
    return ok ? DecodeListItems(value, true) : QStringList();
}

void TEtkConfigXMLFast::ReadStrings(const QString& Key, TStringList& List, QString* Result) {
    bool ok = false;
    const QString value = ReadTyped(Key, QLatin1Char('l'), ok);
    Fill(List, ok ? DecodeListItems(value, true) : QStringList());
    if (Result)
        *Result = ok ? QStringLiteral("OK") : QString();
}

QStringList TEtkConfigXMLFast::ReadKeys(const QString& Key) {
    EnsureFresh(true);
    QStringList keys;
    FBLKConnector->ReadKeys(Key, keys);
    return keys;
}

void TEtkConfigXMLFast::ReadKeys(const QString& Key, TStringList& SubKeys) { Fill(SubKeys, ReadKeys(Key)); }

void TEtkConfigXMLFast::ReadFont(const QString& Key, TEtkFontData& Font) { ReadStoreFont(*this, Key, Font); }

void TEtkConfigXMLFast::WriteFont(const QString& Key, const TEtkFontData& Font) { WriteStoreFont(*this, Key, Font); }

int TEtkConfigXMLFast::ReadRectCount(const QString& Key) { return ReadStoreRectCount(*this, Key); }

bool TEtkConfigXMLFast::ReadRect(const QString& Key, std::vector<TEtkRect>& Rects, int High) {
    return ReadStoreRect(*this, Key, Rects, High);
}

void TEtkConfigXMLFast::WriteRect(const QString& Key, const std::vector<TEtkRect>& Rects, int High) {
    WriteStoreRect(*this, Key, Rects, High);
}

void TEtkConfigXMLFast::WriteString(const QString& Key, const QString& Value) { WriteRawValue(Key, QLatin1Char('s') + Value); }

void TEtkConfigXMLFast::WriteInteger(const QString& Key, int Value) {
    WriteRawValue(Key, QLatin1Char('i') + QString::number(Value));
}

void TEtkConfigXMLFast::WriteBool(const QString& Key, bool Value) {
    WriteRawValue(Key, Value ? QStringLiteral("bTrue") : QStringLiteral("bFalse"));
}

void TEtkConfigXMLFast::WriteStrings(const QString& Key, const QStringList& List) { WriteRawValue(Key, EncodeList(List)); }

void TEtkConfigXMLFast::WriteStrings(const QString& Key, const TStringList& List) { WriteStrings(Key, ToQStringList(List)); }

void TEtkConfigXMLFast::WriteKeys(const QString& Key, const QStringList& Names) {
    // All names are checked before anything changes, so one invalid name leaves the tree
    // untouched.
    for (const QString& name : Names)
        TBLKConnector::CheckKeySegments(name, QStringLiteral("TEtkConfigXMLFast"));
    // Within one batch, missing sub-keys are added and sub-keys that are not listed are deleted,
    // so the sub-keys of Key end up being exactly Names.
    InOneBatch(*this, [&] {
        const QStringList existing = ReadKeys(Key);
        for (const QString& name : Names)
            if (!existing.contains(name))
                Mutate(Key, [path = JoinKey(Key, name)](TBLKConnector& Tree) {
                    // Only a node that is newly created counts as a change.
                    bool created = false;
                    Tree.FindNode(path, true, &created);
                    return created;
                });
        for (const QString& name : existing)
            if (!Names.contains(name))
                DeleteKey(JoinKey(Key, name));
    });
}

void TEtkConfigXMLFast::DeleteKey(const QString& Key) {
    Mutate(Key, [Key](TBLKConnector& Tree) { return Tree.Deletekey(Key); });
}

void TEtkConfigXMLFast::DeleteAttribute(const QString& Key, const QString& AttName) {
    Mutate(Key, [Key, AttName](TBLKConnector& Tree) { return Tree.DeleteAttribute(Key, AttName); });
}

void TEtkConfigXMLFast::DeleteValue(const QString& Key) {
    Mutate(Key, [Key](TBLKConnector& Tree) { return Tree.DeleteValue(Key); });
}

void TEtkConfigXMLFast::DeleteSubKeys(const QString& Key) {
    Mutate(Key, [Key](TBLKConnector& Tree) { return Tree.DeleteSubKeys(Key); });
}

void TEtkConfigXMLFast::RenameKey(const QString& Key, const QString& NewKey) {
    Mutate(Key, [Key, NewKey](TBLKConnector& Tree) { return Tree.RenameKey(Key, NewKey); });
}

QString TEtkConfigXMLFast::ReadRawText(const QString& Key, bool* Found) {
    EnsureFresh(true);
    const TBLKNodeElement* node = FBLKConnector->FindNode(Key, false);
    if (Found)
        *Found = node != nullptr;
    return node ? node->Value() : QString();
}

bool TEtkConfigXMLFast::ReadRawData(const QString& Key, int& Typ, QString& Data) {
    bool found = false;
    const QString text = TrimConfigText(ReadRawText(Key, &found));
    return SplitRawData(found, text, Typ, Data);
}

void TEtkConfigXMLFast::WriteRawData(const QString& Key, int Typ, const QString& Data) {
    if (Typ < 0 || Typ > 3)
        throw Exception(QStringLiteral("Unbekannter Typ in TEtkConfigXMLFast.WriteRawData"));
    // Typ 0 to 3 selects the letter 's', 'i', 'b' or 'l': Typ 2 with "True" is stored as "bTrue".
    WriteRawValue(Key, QStringLiteral("sibl").at(Typ) + Data);
}

double TEtkConfigXMLFast::ReadVersion() {
    // The Version attribute of the root is read; when it is missing or not a number the result is
    // 1.0, and "7,4" reads as 7.4.
    QString text = ReadAttribute(QString(), QStringLiteral("Version"));
    if (text.isEmpty())
        return 1.0;
    bool ok = false;
    const double version = text.replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    return ok ? version : 1.0;
}

void TEtkConfigXMLFast::WriteVersion(double Value) {
    FActKey = QStringLiteral("WriteVErsion");
    // With 15 significant digits, 7.4 is written as "7.4".
    WriteAttribute(QString(), QStringLiteral("Version"), QString::number(Value, 'g', 15));
}

QString TEtkConfigXMLFast::ReadAttribute(const QString& Key, const QString& AttName, bool NoReload) {
    if (!NoReload)
        EnsureFresh(true);
    return FBLKConnector->ReadAttribute(Key, AttName);
}

void TEtkConfigXMLFast::WriteAttribute(const QString& Key, const QString& AttName, const QString& Value) {
    // The key passed to Mutate joins the path and the attribute name with '|'.
    Mutate(Key + QLatin1Char('|') + AttName,
           [Key, AttName, Value](TBLKConnector& Tree) { return Tree.WriteAttribute(Key, AttName, Value); });
}

int TEtkConfigXMLFast::ReadAttributeInt(const QString& Key, const QString& AttName, int Default) {
    bool ok = false;
    // Surrounding blanks are ignored: " 12 " gives 12, while an empty attribute gives Default.
    const int value = ReadAttribute(Key, AttName).trimmed().toInt(&ok);
    return ok ? value : Default;
}

void TEtkConfigXMLFast::WriteAttributeInt(const QString& Key, const QString& AttName, int Value) {
    WriteAttribute(Key, AttName, QString::number(Value));
}

bool TEtkConfigXMLFast::ReadAttributeBool(const QString& Key, const QString& AttName, bool Default) {
    const QString text = ReadAttribute(Key, AttName);
    // A missing or empty attribute gives Default; otherwise the first character decides.
    return text.isEmpty() ? Default : AttributeTextIsTrue(text);
}

void TEtkConfigXMLFast::WriteAttributeBool(const QString& Key, const QString& AttName, bool Value) {
    WriteAttribute(Key, AttName, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TEtkConfigXMLFast::ReadAllAttributes(const QString& Key) {
    EnsureFresh(true);
    TBLKAttributes attributes;
    FBLKConnector->ReadAllAttributes(Key, attributes);
    QStringList lines;
    for (const auto& [name, value] : attributes)
        lines << name + QLatin1Char('|') + value;
    return lines;
}

void TEtkConfigXMLFast::ReadAllAttributes(const QString& Key, TStringList& List) { Fill(List, ReadAllAttributes(Key)); }

QStringList TEtkConfigXMLFast::ReadAllKeys(const QString& Pfad) {
    EnsureFresh(true);
    QStringList result;
    const TBLKNodeElement* start = FBLKConnector->FindNode(Pfad, false);
    if (!start)
        return result;
    // Depth first, each key before its sub-keys, as paths relative to Pfad; with a stack of its own,
    // as the depth is the file's.
    std::vector<std::pair<const TBLKNodeElement*, QString>> pending;
    // Children are pushed in reverse, so popping the stack yields them in document order. For a
    // first child A with child B, followed by a sibling C, the result is A, A joined with B, then
    // C.
    for (auto child = start->Childs().end(); child != start->Childs().begin();) {
        --child;
        pending.emplace_back(*child, (*child)->TagName());
    }
    while (!pending.empty()) {
        auto [node, path] = std::move(pending.back());
        pending.pop_back();
        for (auto child = node->Childs().end(); child != node->Childs().begin();) {
            --child;
            pending.emplace_back(*child, JoinKey(path, (*child)->TagName()));
        }
        result << std::move(path);
    }
    return result;
}

void TEtkConfigXMLFast::ReadAllKeys(const QString& Pfad, TStringList& KeyList) { Fill(KeyList, ReadAllKeys(Pfad)); }

bool TEtkConfigXMLFast::KeyExists(const QString& Key) {
    EnsureFresh(true);
    return FBLKConnector->KeyExists(Key);
}

bool TEtkConfigXMLFast::ElementsInKeyHasAttribut(const QString& Key, const QString& AttName, const QString& AttValue) {
    EnsureFresh(true);
    return FBLKConnector->ElementsInKeyHasAttribut(Key, AttName, AttValue);
}

void TEtkConfigXMLFast::AssignData(TEtkConfigXMLFast& Source, const QString& Key) {
    AssignStoreData(*this, Source, Key);
}

void TEtkConfigXMLFast::ExtractTexte(QStringList& KeyList, const QStringList& Sprachen) {
    ExtractStoreTexte(*this, KeyList, Sprachen);
}

