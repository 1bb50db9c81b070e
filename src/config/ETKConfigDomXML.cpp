/*
 * Keeps a configuration as a pugixml document in memory, backed by a file, and reads and writes
 * typed values, keys and attributes addressed by backslash-separated paths below a top element.
 * Reads go through EnsureFresh, which rereads the file when its stamp changed, the last parse
 * failed or the refresh period passed, and then Resolve walks the path. Writes go through
 * ResolveCreating, change the tree and call Changed, which writes the whole document back unless a
 * StartCaching/EndCaching batch is open. File access is serialised by a semaphore and a locked
 * file, and a .BLK file is first copied to a .~blk backup. Before writing, NormaliseDocument and
 * TStringWriter make every carriage return in a value survive the round trip as a character
 * reference.
 */
#include "config/ETKConfigDomXML.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <pugixml.hpp>
#include <thread>
#include <utility>
#include <vector>

#include "config/EtkConfigStores_p.h"
#include "config/FastBLKReader.h"
#include "errors/EtkTypes.h"
#include "errors/_LanguageDLL.h"
#include "util/BLTypes.h"
#include "util/Presenter.h"

// ParseBytes and SetTopElement replace the whole document, so pugixml nodes taken from FDoc must
// not be kept across those calls.
struct TEtkConfigXML::TDocument {
    pugi::xml_document Doc;
};

namespace {

using namespace std::chrono_literals;
// Without parse_eol: pugixml would read a stored CR LF as LF, unlike the fast store.
constexpr unsigned ParseOptions =
    (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_ws_pcdata | pugi::parse_declaration;

QByteArray Utf8(const QString& Text) { return Text.toUtf8(); }

// Splits a key into element names: "/" counts as "\", empty segments are dropped.
QStringList Segments(const QString& Key) {
    // Example: "A/B\\\\C" gives ["A","B","C"], and "\\A\\" gives ["A"], so leading, trailing and
    // doubled separators address the same element.
    return QString(Key).replace(QLatin1Char('/'), QLatin1Char('\\')).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// Text nodes may carry references the writer of the file escaped once more; they are decoded here.
QString DecodeText(const QString& Text) {
    // Text without '&' cannot hold a reference, so it is returned unchanged.
    if (!Text.contains(QLatin1Char('&')))
        return Text;
    QString result = Text;
    // "&amp;" comes last so that nothing is decoded twice: "&amp;lt;" ends as "&lt;", not "<". If
    // it came first, the "&lt;" it produces would be turned into "<" by the next step.
    static const std::pair<const char*, const char*> references[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&apos;", "'"}, {"&quot;", "\""}, {"&#x0D;", "\r"},
        {"&#x0A;", "\n"}, {"&#xD;", "\r"}, {"&#xA;", "\n"}, {"&#x09;", "\t"}, {"&amp;", "&"},
    };
    for (const auto& [from, to] : references)
        result.replace(QLatin1String(from), QLatin1String(to));
    return result;
}

// What the element's text nodes say: each decoded, the text so far trimmed before each append.
QString ElementText(const pugi::xml_node& Node) {
    // pugixml gives an element node an empty value(), so an element without children reads as
    // empty text.
    if (!Node.first_child())
        return FromUtf8Text(Node.value());
    QString text;
    // Only text and CDATA children count. Child elements and comments are skipped, so an element
    // that also holds sub-keys still yields its own value.
    for (pugi::xml_node child = Node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text = TrimConfigText(text) + DecodeText(FromUtf8Text(child.value()));
    }
    // A lone trailing LF, such as the "\n" that ResolveCreating puts after a new child, is dropped
    // before the final trim. Example: "x\n" loses it, while "x\r\n" is left as it is.
    if (text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1String("\r\n")))
        text.chop(1);
    return TrimConfigText(text);
}

// Attribute values keep what XML can carry: non-characters become "¿", other control characters
// (tab and line breaks aside, which the serialiser writes as references) and lone surrogates go.
QString CleanAttributeValue(const QString& Value) {
    QString result;
    result.reserve(Value.size());
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const char16_t c = Value[i].unicode();
        // U+FFFE and U+FFFF are replaced by U+00BF rather than dropped, so the length of the value
        // shows that something stood there.
        if (c == 0xFFFE || c == 0xFFFF) {
            result += QChar(0xBF);
        } else if (c < 32 && c != '\t' && c != '\n' && c != '\r') {
            continue;
        } else if (QChar::isHighSurrogate(c) && i + 1 < Value.size() && QChar::isLowSurrogate(Value[i + 1].unicode())) {
            result += Value[i];
            result += Value[++i];
        } else if (QChar::isSurrogate(c)) {
            continue;
        } else {
            result += Value[i];
        }
    }
    return result;
}

// Element text gets the same cleaning as attribute values before it is stored.
QString CleanText(const QString& Value) { return CleanAttributeValue(Value); }

// pugixml writes a carriage return in text as it is, and XML readers take a literal CR LF for a line
// feed; written as a reference it survives. The documents hold no CDATA sections and no CR in the
// white space between elements (NormaliseDocument), so every CR handed over belongs to a value, and
// attribute values come with theirs escaped already.
class TStringWriter : public pugi::xml_writer {
public:
    // The writer appends to the caller's array by reference, so it must not outlive that array.
    // WriteXMLToStream keeps both in one scope.
    explicit TStringWriter(QByteArray& Target) : FTarget(Target) {}
    void write(const void* Data, size_t Size) override {
        const char* data = static_cast<const char*>(Data);
        const char* end = data + Size;
        // Each CR is found and replaced on its own, so a chunk boundary from pugixml cannot split
        // one. Example: the chunk "a\rb" becomes "a&#13;b".
        for (const char* cr; (cr = std::find(data, end, '\r')) != end; data = cr + 1) {
            FTarget.append(data, cr - data);
            FTarget.append("&#13;");
        }
        FTarget.append(data, end - data);
    }

private:
    QByteArray& FTarget;
};

// The node after Node in document order within Root, or null; no recursion, whatever the depth.
pugi::xml_node NextInDocument(pugi::xml_node Node, const pugi::xml_node& Root) {
    // Children come first. Without one, the walk climbs to the nearest ancestor that has a next
    // sibling, stopping at Root.
    if (pugi::xml_node child = Node.first_child())
        return child;
    while (Node != Root && !Node.next_sibling())
        Node = Node.parent();
    // Climbing back to Root means that every node below Root has been visited.
    return Node == Root ? pugi::xml_node() : Node.next_sibling();
}

// Only space, tab, CR and LF count as white space, and empty text counts as white space only.
bool IsWhiteSpaceOnly(const char* Text) {
    for (; *Text; ++Text)
        if (*Text != ' ' && *Text != '\t' && *Text != '\r' && *Text != '\n')
            return false;
    return true;
}

// CDATA sections become text nodes and the white space between elements loses its CRs, so that the
// serialiser can write every CR as a reference (TStringWriter). Values read the same either way.
void NormaliseDocument(pugi::xml_document& Doc) {
    // next is computed before the node is touched, because a converted CDATA node is removed and
    // can no longer be asked for its successor.
    for (pugi::xml_node node = NextInDocument(Doc, Doc); node;) {
        const pugi::xml_node next = NextInDocument(node, Doc);
        if (node.type() == pugi::node_cdata) {
            pugi::xml_node parent = node.parent();
            // The new text node is inserted right before the CDATA node and takes its value before
            // that node is removed, so the value keeps its place among the siblings.
            parent.insert_child_before(pugi::node_pcdata, node).set_value(node.value());
            parent.remove_child(node);
        } else if (node.type() == pugi::node_pcdata && IsWhiteSpaceOnly(node.value()) && std::strchr(node.value(), '\r')) {
            // Only white-space-only text loses its CRs, for example "\r\n  " becomes "\n  ". Text
            // that holds a value keeps them for TStringWriter.
            node.set_value(QByteArray(node.value()).replace('\r', QByteArray()).constData());
        }
        node = next;
    }
}

// pugixml frees a removed subtree recursively; a deep one is taken apart from its leaves up.
void RemoveSubtree(pugi::xml_node Node) {
    // The walk descends to the deepest last child, removes that leaf, steps up to its parent and
    // repeats until Node has no children. Example: for A→B→C, C goes first, then B, then A. Node
    // must have a parent.
    pugi::xml_node node = Node;
    for (;;) {
        while (node.last_child())
            node = node.last_child();
        if (node == Node)
            break;
        pugi::xml_node parent = node.parent();
        parent.remove_child(node);
        node = parent;
    }
    Node.parent().remove_child(Node);
}

}  // namespace

// ---- lifecycle ----

TEtkConfigXML::TEtkConfigXML(QObject* AOwner) : TEtkConfigXML(AOwner, 1.1) {}

// FDoc starts as an empty document and is only ever replaced by a new one, so it is never null.
TEtkConfigXML::TEtkConfigXML(QObject* AOwner, double XMLDataVersion)
    : QObject(AOwner), FDoc(std::make_unique<TDocument>()), FXMLVersion(XMLDataVersion) {}

// CacheCnt is forced to 1 so that EndCaching closes every nested batch at once and writes the
// pending changes. Its exceptions are swallowed.
TEtkConfigXML::~TEtkConfigXML() {
    if (FChaching) {
        CacheCnt = 1;
        try {
            EndCaching();
        } catch (...) {  // nothing can be reported from here
        }
    }
}

// Caching, the stamp and the failure flag are reset so that the new file is read in full, and a
// missing file is created with the current FTopElement.
void TEtkConfigXML::SetFileName(const QString& Value) {
    FChaching = false;
    CacheCnt = 0;
    FFileName = Value;
    FReadStamp = {};
    FParseFailed = false;
    ReadXMLFile();
}

bool TEtkConfigXML::isXMLReadonly() const { return IsConfigFileReadonly(FFileName); }

// ---- reading ----

void TEtkConfigXML::SetFileForKeyAndSetTopElement(const QString& Name) {
    // FTopElement is taken over even when the file exists. An existing file is never overwritten
    // here.
    FTopElement = Name;
    if (Platform::FileExists(FFileName))
        return;
    Platform::ForceFolders(QFileInfo(FFileName).absolutePath());
    // The new file holds the declaration and an empty top element. XMLVersion is written with up
    // to 15 significant digits, so 1.1 becomes "1.1".
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + Utf8(Name) + " Version=\"1.1\" XMLVersion=\"" +
                            QByteArray::number(FXMLVersion, 'g', 15) + "\">\r\n</" + Utf8(Name) + ">";
    // The semaphore wait is the shorter of ConfigSemaphoreWait and FLockWaitPeriod. The locked
    // file stays held while its content is replaced, and a failure raises EStreamError naming the
    // file.
    Platform::TSemaphoreGuard semaphore(std::min<std::chrono::milliseconds>(ConfigSemaphoreWait, FLockWaitPeriod));
    Platform::TLockedFile file = OpenFileWaitForLock(FFileName, TOpenFileMode::ofmReadWrite, false, FLockWaitPeriod);
    const Platform::TResult result = Platform::ReplaceFileContent(FFileName, text);
    if (!result)
        throw EStreamError(FFileName + QLatin1String(": ") + result.ErrorText);
}

void TEtkConfigXML::ReadXMLFile() {
    // A missing file is created first, so the read below always has a file.
    if (!Platform::FileExists(FFileName))
        SetFileForKeyAndSetTopElement(FTopElement);
    const Platform::TFileStamp stamp = Platform::GetFileStamp(FFileName);
    // The file is reread only when it is gone, differs from the stamp of the last read or write,
    // or the last parse failed. Otherwise the document in memory is kept.
    if (!stamp.Exists || stamp != FReadStamp || FParseFailed) {
        QByteArray bytes;
        Platform::TFileStamp readStamp;
        {
            Platform::TSemaphoreGuard semaphore(std::min<std::chrono::milliseconds>(ConfigSemaphoreWait, FLockWaitPeriod));
            TFileWaitReport waitReport(FOnWaitForFile, FFileName);
            Platform::TLockedFile file =
                OpenFileWaitForLock(FFileName, TOpenFileMode::ofmRead, false, FLockWaitPeriod, waitReport.OnWait());
            if (const Platform::TResult read = file.ReadAll(bytes); !read)
                throw EStreamError(FFileName + QLatin1String(": ") + read.ErrorText);
            // The stamp is taken from the file that was actually read, while the file is still
            // locked.
            readStamp = file.Stamp();
        }
        ParseBytes(bytes, true, Translate(QStringLiteral("!!Fehler in Datei:")) + QLatin1Char(' ') + NameWithoutFolder(FFileName));
        // FReadStamp is updated only after ParseBytes succeeds. After a parse exception it stays
        // old, so the next call rereads the file.
        FReadStamp = readStamp;
    }
    // FileDate is renewed even when nothing was reread, which restarts the refresh period that
    // EnsureFresh checks.
    FileDate = std::chrono::steady_clock::now();
}

void TEtkConfigXML::ParseBytes(QByteArray Bytes, bool FromFile, const QString& ErrorText) {
    FErrorlist.clear();
    // FisKonfig stays true unless the bytes turn out not to be XML.
    FisKonfig = true;
    InflateConfigBytes(Bytes);
    // A leading UTF-8 byte order mark is removed before the check for "<?xml".
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        Bytes.remove(0, 3);
    // Bytes without "<?xml" in their first 40 bytes are not XML. FisKonfig becomes false, the old
    // document stays, FParseFailed is unchanged and nothing is raised.
    if (!Bytes.left(40).contains("<?xml")) {
        FisKonfig = false;
        return;
    }
    QElapsedTimer timer;
    timer.start();
    // The old document is dropped before parsing, so after a failure FDoc holds only what this
    // parse produced.
    FDoc = std::make_unique<TDocument>();
    const pugi::xml_parse_result result =
        FDoc->Doc.load_buffer(Bytes.constData(), static_cast<size_t>(Bytes.size()), ParseOptions, pugi::encoding_utf8);
    // The parse time is stored in milliseconds.
    FParseTime = static_cast<quint32>(timer.elapsed());
    if (!result)
        FErrorlist << QStringLiteral("%1 (Offset %2)").arg(FromUtf8Text(result.description()), QString::number(result.offset));
    else if (!FDoc->Doc.document_element())
        FErrorlist << QStringLiteral("Kein Wurzelelement");
    // FParseFailed is set before anything is raised, so that EnsureFresh and WriteXMLFile reread
    // the file instead of using or writing this document.
    FParseFailed = !FErrorlist.isEmpty();
    NormaliseDocument(FDoc->Doc);
    if (!FErrorlist.isEmpty()) {
        // A message is shown only for file reads with FShowError set, but EBLKParserError is
        // always raised when there are errors.
        if (FromFile && FShowError)
            PresentMessage(TPresenterKind::pkError, ErrorText, FErrorlist + QStringList{FFileName});
        throw EBLKParserError(ErrorText);
    }
}

void TEtkConfigXML::LoadXMLFromStream(const QByteArray& Stream, const QString& AdditionalTextForErrorMessage) {
    // Stream input shows no message (FromFile is false) but raises just the same on errors.
    ParseBytes(Stream, false, QStringLiteral("XML-Error: ") + AdditionalTextForErrorMessage);
}

// Builds an in-memory document with the declaration and an empty top element. Nothing reaches the
// file until a later write.
void TEtkConfigXML::SetTopElement(const QString& Name) {
    FTopElement = Name;
    FDoc = std::make_unique<TDocument>();
    pugi::xml_node declaration = FDoc->Doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    FDoc->Doc.append_child(Utf8(Name).constData());
    // FParseFailed is cleared so that WriteXMLFile does not reread the file over the new document.
    FParseFailed = false;
}

void TEtkConfigXML::EnsureFresh() {
    // Inside a batch the file is not reread, so changes held in memory are not replaced by the
    // file's content.
    if (FChaching || FFileName.isEmpty())  // a document loaded from a stream has no file behind it
        return;
    // The file is checked after a failed parse or once nSecondsRefresh seconds have passed since
    // the last ReadXMLFile. ReadXMLFile parses again only when the stamp changed.
    if (FParseFailed || std::chrono::steady_clock::now() - FileDate > std::chrono::seconds(nSecondsRefresh))
        ReadXMLFile();
}

// ---- key resolution ----

namespace {

// The path is prefixed with TopElement, and the first segment must match the root's name. Example:
// with TopElement "Cfg" and Key "A\\B", the root must be named Cfg, then its first child A is
// taken, then A's first child B.
pugi::xml_node Resolve(pugi::xml_document& Doc, const QString& TopElement, const QString& Key, int Index = 0) {
    pugi::xml_node node = Doc.document_element();
    if (!node)
        return {};
    QStringList segments = Segments(TopElement + QLatin1Char('\\') + Key);
    // A Key equal to TopElement addresses the root itself, not Cfg\Cfg. An empty Key also ends at
    // the root.
    if (Key == TopElement)
        segments = QStringList{TopElement};
    if (segments.isEmpty() || FromUtf8Text(node.name()) != segments.front())
        return {};
    for (qsizetype i = 1; i < segments.size(); ++i) {
        node = node.child(Utf8(segments[i]).constData());
        if (!node)
            return {};
    }
    // Index steps over same-named siblings: Index 2 gives the third <B>, and null when there are
    // fewer.
    for (int n = 0; n < Index && node; ++n)
        node = node.next_sibling(node.name());
    return node;
}

// Unlike Resolve, this walks Key alone from the root, without checking the root's name, and
// creates each missing element. An empty Key gives the root.
pugi::xml_node ResolveCreating(pugi::xml_document& Doc, const QString& TopElement, const QString& Key) {
    pugi::xml_node node = Doc.document_element();
    if (!node)
        return {};
    const QStringList segments = Segments(Key);
    for (const QString& segment : segments) {
        const QByteArray name = Utf8(segment);
        pugi::xml_node child = node.child(name.constData());
        // Example: an empty parent receives "\n", <A/>, "\n", while a parent with children
        // receives <A/>, "\n". Either way each new element ends with a line break of its own.
        if (!child) {
            // New elements stand on lines of their own.
            if (!node.first_child())
                node.append_child(pugi::node_pcdata).set_value("\n");
            child = node.append_child(name.constData());
            node.append_child(pugi::node_pcdata).set_value("\n");
        }
        node = child;
    }
    Q_UNUSED(TopElement);
    return node;
}

}  // namespace

// ---- values ----

QString TEtkConfigXML::EncodeTyped(QChar Letter, const QString& Value) const {
    // Example: 's' with "abc" gives "sabc". With FNoTypesInElements set, the value is stored bare.
    if (!FNoTypesInElements)
        return Letter + Value;
    return Value;
}

// Empty text, or text with a different type letter, counts as missing. Example: "i42" read by
// ReadString gives false, and the caller returns its Default.
bool TEtkConfigXML::DecodeTyped(const QString& Key, QChar Letter, QString& Value, int Index) {
    EnsureFresh();
    const pugi::xml_node node = Resolve(FDoc->Doc, FTopElement, Key, Index);
    if (!node)
        return false;
    const QString text = ElementText(node);
    if (FNoTypesInElements) {
        Value = text;
        return true;
    }
    if (text.isEmpty() || text.front() != Letter)
        return false;
    Value = text.mid(1);
    return true;
}

QString TEtkConfigXML::ReadString(const QString& Key, const QString& Default, int Index) {
    QString value;
    return DecodeTyped(Key, QLatin1Char('s'), value, Index) ? value : Default;
}

int TEtkConfigXML::ReadInteger(const QString& Key, int Default) {
    QString value;
    if (!DecodeTyped(Key, QLatin1Char('i'), value))
        return Default;
    bool ok = false;
    const int number = value.toInt(&ok);
    // The right letter with text that is not a number also gives Default, for example "i12x".
    return ok ? number : Default;
}

bool TEtkConfigXML::ReadBool(const QString& Key, bool Default) {
    QString value;
    // Any text except exactly "False" reads as true, so "bfalse" gives true.
    return DecodeTyped(Key, QLatin1Char('b'), value) ? value != QLatin1String("False") : Default;
}

QStringList TEtkConfigXML::ReadStrings(const QString& Key) {
    QString value;
    return DecodeTyped(Key, QLatin1Char('l'), value) ? DecodeListItems(value, !FNoTypesInElements) : QStringList();
}

void TEtkConfigXML::ReadStrings(const QString& Key, TStringList& List, QString* Result) {
    QString value;
    const bool ok = DecodeTyped(Key, QLatin1Char('l'), value);
    Fill(List, ok ? DecodeListItems(value, !FNoTypesInElements) : QStringList());
    // When the key is missing, List is emptied and Result is set to an empty string. Otherwise
    // Result becomes "OK".
    if (Result)
        *Result = ok ? QStringLiteral("OK") : QString();
}

QStringList TEtkConfigXML::ReadKeys(const QString& Key) {
    EnsureFresh();
    QStringList keys;
    // A missing key gives a null node, whose first_child is null, so the list comes back empty.
    // Only element children count, and repeated names appear once per element.
    const pugi::xml_node node = Resolve(FDoc->Doc, FTopElement, Key);
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            keys << FromUtf8Text(child.name());
    return keys;
}

void TEtkConfigXML::ReadKeys(const QString& Key, TStringList& SubKeys) { Fill(SubKeys, ReadKeys(Key)); }

QString TEtkConfigXML::ReadRawText(const QString& Key, bool* Found) {
    EnsureFresh();
    const pugi::xml_node node = Resolve(FDoc->Doc, FTopElement, Key);
    // Found separates a missing key from an empty value. The text comes back with its type letter.
    if (Found)
        *Found = static_cast<bool>(node);
    return node ? ElementText(node) : QString();
}

bool TEtkConfigXML::ReadRawData(const QString& Key, int& Typ, QString& Data) {
    bool found = false;
    const QString text = ReadRawText(Key, &found);
    // ReadRawText keeps the type letter, and SplitRawData receives it together with whether the
    // key exists.
    return SplitRawData(found, text, Typ, Data);
}

QStringList TEtkConfigXML::ReadElementKeyValues(const QString& Key) {
    EnsureFresh();
    QStringList values;
    const pugi::xml_node node = Resolve(FDoc->Doc, FTopElement, Key);
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            values << (FNoTypesInElements ? ElementText(child) : ElementText(child).mid(1));
    return values;
}

void TEtkConfigXML::ReadFont(const QString& Key, TEtkFontData& Font) { ReadStoreFont(*this, Key, Font); }

int TEtkConfigXML::ReadRectCount(const QString& Key) { return ReadStoreRectCount(*this, Key); }

bool TEtkConfigXML::ReadRect(const QString& Key, std::vector<TEtkRect>& Rects, int High) {
    return ReadStoreRect(*this, Key, Rects, High);
}

// ---- writing ----

void TEtkConfigXML::Changed() {
    // Inside a batch nothing is written here. The outermost EndCaching writes the file once.
    if (!FChaching)
        WriteXMLFile(false);
}

void TEtkConfigXML::WriteValue(const QString& Key, const QString& Text) {
    // The key is checked with "/" read as "\", the same way Segments reads it, and EnsureFresh
    // runs so that the edit applies to the current file.
    TBLKConnector::CheckKeySegments(QString(Key).replace(QLatin1Char('/'), QLatin1Char('\\')), QStringLiteral("TEtkConfigXML"));
    EnsureFresh();
    ACTKEY = Key;
    pugi::xml_node node = ResolveCreating(FDoc->Doc, FTopElement, Key);
    // ResolveCreating fails only when the document has no root element.
    if (!node) {
        PresentMessage(TPresenterKind::pkError, QStringLiteral("Entry cannot be added."));
        return;
    }
    // The value goes into the first child when that child is text. It is put before a leading
    // child element, or into an empty element. Text that is already equal is not reassigned, but
    // Changed still runs.
    const QByteArray text = Utf8(CleanText(Text));
    pugi::xml_node first = node.first_child();
    if (first && first.type() == pugi::node_pcdata) {
        if (QByteArray(first.value()) != text)
            first.set_value(text.constData());
    } else if (first) {
        node.prepend_child(pugi::node_pcdata).set_value(text.constData());
    } else {
        node.append_child(pugi::node_pcdata).set_value(text.constData());
    }
    Changed();
}

void TEtkConfigXML::WriteString(const QString& Key, const QString& Value) { WriteValue(Key, EncodeTyped(QLatin1Char('s'), Value)); }

void TEtkConfigXML::WriteInteger(const QString& Key, int Value) {
    WriteValue(Key, EncodeTyped(QLatin1Char('i'), QString::number(Value)));
}

void TEtkConfigXML::WriteBool(const QString& Key, bool Value) {
    WriteValue(Key, EncodeTyped(QLatin1Char('b'), Value ? QStringLiteral("True") : QStringLiteral("False")));
}

void TEtkConfigXML::WriteStrings(const QString& Key, const QStringList& List) {
    // The list is encoded first and then gets the 'l' prefix.
    WriteValue(Key, EncodeTyped(QLatin1Char('l'), EncodeListItems(List, !FNoTypesInElements)));
}

void TEtkConfigXML::WriteStrings(const QString& Key, const TStringList& List) { WriteStrings(Key, ToQStringList(List)); }

void TEtkConfigXML::WriteRawData(const QString& Key, int Typ, const QString& Data) {
    // Typ picks the letter from "sibl": 0 gives 's' and 2 gives 'b'. The letter is written even
    // when FNoTypesInElements is set.
    if (Typ < 0 || Typ > 3)
        throw Exception(QStringLiteral("Unbekannter Typ in TEtkConfigXML.WriteRawData"));
    WriteValue(Key, QStringLiteral("sibl").at(Typ) + Data);
}

// Makes Key's child elements match Names: missing names are created, and existing children not
// named are deleted with their subtrees. All names are checked before anything changes.
void TEtkConfigXML::WriteKeys(const QString& Key, const QStringList& Names) {
    for (const QString& name : Names)
        TBLKConnector::CheckKeySegments(name, QStringLiteral("TEtkConfigXML"));
    InOneBatch(*this, [&] {
        const QStringList existing = ReadKeys(Key);
        for (const QString& name : Names) {
            if (existing.contains(name))
                continue;
            if (!ResolveCreating(FDoc->Doc, FTopElement, JoinKey(Key, name)))
                PresentMessage(TPresenterKind::pkError, QStringLiteral("Entry cannot be added."));
        }
        for (const QString& name : existing)
            if (!Names.contains(name))
                DeleteKey(JoinKey(Key, name));
    });
}

void TEtkConfigXML::WriteFont(const QString& Key, const TEtkFontData& Font) { WriteStoreFont(*this, Key, Font); }

void TEtkConfigXML::WriteRect(const QString& Key, const std::vector<TEtkRect>& Rects, int High) {
    WriteStoreRect(*this, Key, Rects, High);
}

// The root cannot be deleted. A "\n" text node right before the element is removed with it, which
// undoes the layout that ResolveCreating adds.
void TEtkConfigXML::DeleteKey(const QString& Key) {
    EnsureFresh();
    ACTKEY = Key;
    pugi::xml_node node = Resolve(FDoc->Doc, FTopElement, Key);
    if (!node || node == FDoc->Doc.document_element())
        return;
    pugi::xml_node parent = node.parent();
    pugi::xml_node before = node.previous_sibling();
    if (before && before.type() == pugi::node_pcdata && QByteArray(before.value()) == "\n")
        parent.remove_child(before);
    RemoveSubtree(node);
    // Outside a batch the document is written and then read back at once.
    if (!FChaching) {
        WriteXMLFile(false);
        ReadXMLFile();
    }
}

// Empties every text and CDATA child except pure "\n" nodes, so the layout and any child elements
// stay. A missing key only shows an information message.
void TEtkConfigXML::DeleteValue(const QString& Key) {
    EnsureFresh();
    ACTKEY = Key;
    pugi::xml_node node = Resolve(FDoc->Doc, FTopElement, Key);
    if (!node) {
        PresentMessage(TPresenterKind::pkInformation, QStringLiteral("Nothing to delete"));
        return;
    }
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if ((child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) && QByteArray(child.value()) != "\n")
            child.set_value("");
    Changed();
}

void TEtkConfigXML::DeleteAttribute(const QString& Key, const QString& AttName) {
    EnsureFresh();
    // remove_attribute answers false when the attribute is absent, and then nothing is written.
    pugi::xml_node node = Resolve(FDoc->Doc, FTopElement, Key);
    // Written at once: otherwise a removal alone would never reach the file.
    if (node && node.remove_attribute(Utf8(AttName).constData()))
        Changed();
}

// ---- attributes ----

QStringList TEtkConfigXML::ReadAllAttributes(const QString& Key) {
    EnsureFresh();
    QStringList lines;
    const pugi::xml_node node = Resolve(FDoc->Doc, FTopElement, Key);
    // Each attribute becomes "name|value". A missing key gives an empty list.
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
        lines << FromUtf8Text(attribute.name()) + QLatin1Char('|') + FromUtf8Text(attribute.value());
    return lines;
}

void TEtkConfigXML::ReadAllAttributes(const QString& Key, TStringList& List) { Fill(List, ReadAllAttributes(Key)); }

QString TEtkConfigXML::ReadAttribute(const QString& Key, const QString& AttName) {
    EnsureFresh();
    const pugi::xml_node node = Resolve(FDoc->Doc, FTopElement, Key);
    // An absent attribute reads as an empty string, the same as an empty value.
    return node ? FromUtf8Text(node.attribute(Utf8(AttName).constData()).value()) : QString();
}

void TEtkConfigXML::WriteAttribute(const QString& Key, const QString& AttName, const QString& Value) {
    TBLKConnector::CheckKeySegments(QString(Key).replace(QLatin1Char('/'), QLatin1Char('\\')), QStringLiteral("TEtkConfigXML"));
    TBLKConnector::CheckAttributeName(AttName, QStringLiteral("TEtkConfigXML"));
    EnsureFresh();
    ACTKEY = Key + QLatin1Char('|') + AttName;
    // Missing elements along the path are created. An existing attribute is overwritten in place,
    // and a new one is appended last.
    pugi::xml_node node = ResolveCreating(FDoc->Doc, FTopElement, Key);
    if (!node) {
        PresentMessage(TPresenterKind::pkError, QStringLiteral("Entry cannot be added."));
        return;
    }
    const QByteArray name = Utf8(AttName);
    pugi::xml_attribute attribute = node.attribute(name.constData());
    if (!attribute)
        attribute = node.append_attribute(name.constData());
    attribute.set_value(Utf8(CleanAttributeValue(Value)).constData());
    Changed();
}

int TEtkConfigXML::ReadAttributeInt(const QString& Key, const QString& AttName, int Default) {
    bool ok = false;
    // Surrounding white space is ignored, so " 12 " gives 12. Empty or non-numeric text gives
    // Default.
    const int value = ReadAttribute(Key, AttName).trimmed().toInt(&ok);
    return ok ? value : Default;
}

bool TEtkConfigXML::ReadAttributeBool(const QString& Key, const QString& AttName, bool Default) {
    const QString text = ReadAttribute(Key, AttName);
    // Only the first character decides, by membership in a fixed set. Example: "1" and "True" read
    // true, "0" and "False" read false, and empty text gives Default.
    return text.isEmpty() ? Default : QStringLiteral("1JTWXYjtwxy").contains(text.front());
}

double TEtkConfigXML::ReadVersion() {
    // Without a root element, a quit of the application is queued and 1.0 is returned.
    if (!FDoc->Doc.document_element()) {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
        return 1.0;
    }
    // An empty key addresses the root. A comma is taken as the decimal point, so "1,1" gives 1.1,
    // and unreadable text gives 1.0.
    QString text = ReadAttribute(QString(), QStringLiteral("Version"));
    bool ok = false;
    const double version = text.replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    return ok ? version : 1.0;
}

void TEtkConfigXML::WriteVersion(double Value) {
    ACTKEY = QStringLiteral("WriteVErsion");
    // Because the key is empty, the attribute is written on the root element.
    WriteAttribute(QString(), QStringLiteral("Version"), QString::number(Value, 'g', 15));
}

bool TEtkConfigXML::KeyExists(const QString& Key) {
    EnsureFresh();
    return static_cast<bool>(Resolve(FDoc->Doc, FTopElement, Key));
}

bool TEtkConfigXML::ElementsInKeyHasAttribut(const QString& Key, const QString& AttName, const QString& AttValue) {
    EnsureFresh();
    // The walk starts below the root without checking its name. It answers true at the first
    // element on the path whose attribute equals AttValue. The root itself is not checked, and a
    // missing segment ends with false.
    pugi::xml_node node = FDoc->Doc.document_element();
    const QByteArray name = Utf8(AttName);
    const QByteArray value = Utf8(AttValue);
    for (const QString& segment : Segments(Key)) {
        node = node.child(Utf8(segment).constData());
        if (!node)
            return false;
        const pugi::xml_attribute attribute = node.attribute(name.constData());
        if (attribute && value == attribute.value())
            return true;
    }
    return false;
}

QStringList TEtkConfigXML::ReadAllKeys(const QString& Key) {
    EnsureFresh();
    QStringList result;
    const pugi::xml_node start = Resolve(FDoc->Doc, FTopElement, Key);
    // Depth first, parents before children, with a stack of its own: the depth is the file's.
    std::vector<std::pair<pugi::xml_node, QString>> pending;
    auto pushChildren = [&](const pugi::xml_node& Node, const QString& Prefix) {
        for (pugi::xml_node child = Node.last_child(); child; child = child.previous_sibling())
            if (child.type() == pugi::node_element)
                pending.emplace_back(child, JoinKey(Prefix, FromUtf8Text(child.name())));
    };
    if (start)
        pushChildren(start, QString());
    while (!pending.empty()) {
        // The entry is moved out before pop_back destroys it.
        auto [node, path] = std::move(pending.back());
        pending.pop_back();
        pushChildren(node, path);
        result << std::move(path);
    }
    return result;
}

void TEtkConfigXML::ReadAllKeys(const QString& Key, TStringList& KeyList) { Fill(KeyList, ReadAllKeys(Key)); }

void TEtkConfigXML::ExtractTexte(QStringList& KeyList, const QStringList& Sprachen) {
    ExtractStoreTexte(*this, KeyList, Sprachen);
}

void TEtkConfigXML::AssignData(TEtkConfigXML& Source, const QString& Key) {
    AssignStoreData(*this, Source, Key);
}

bool TEtkConfigXML::MoveData(TEtkConfigXML& Source, const QString& FromKey, const QString& toKey) {
    // Returns false when this store already holds FromKey. The element is copied from Source and
    // stays there.
    if (KeyExists(FromKey))
        return false;
    const pugi::xml_node from = Resolve(Source.FDoc->Doc, Source.FTopElement, FromKey);
    if (!from)
        return false;
    pugi::xml_node target = toKey.isEmpty() ? FDoc->Doc.document_element() : ResolveCreating(FDoc->Doc, FTopElement, toKey);
    if (!target)
        return false;
    // The copy lands below toKey, or below the root when toKey is empty, and is followed by a line
    // break.
    target.append_copy(from);
    target.append_child(pugi::node_pcdata).set_value("\n");
    // The file is written even inside a batch.
    WriteXMLFile(false);
    return true;
}

// ---- batching and the file ----

void TEtkConfigXML::StartCaching() {
    // Only the outermost call rereads the file and turns caching on. Nested calls only count.
    if (CacheCnt == 0) {
        ReadXMLFile();
        FChaching = true;
    }
    ++CacheCnt;
}

void TEtkConfigXML::EndCaching() {
    // An EndCaching without a matching StartCaching is ignored.
    if (CacheCnt <= 0)
        return;
    if (--CacheCnt > 0)
        return;
    // The file is written only when the outermost batch ends.
    FChaching = false;
    WriteXMLFile(false);
}

void TEtkConfigXML::WriteXMLToStream(QByteArray& Stream) {
    TStringWriter writer(Stream);
    // format_raw adds no indentation, so the layout comes only from the "\n" text nodes kept in
    // the document.
    FDoc->Doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
}

void TEtkConfigXML::WriteXMLFile(bool ForPrint) {
    if (FParseFailed && !FFileName.isEmpty())
        ReadXMLFile();  // raises again rather than writing the part of a broken file
    QByteArray bytes;
    WriteXMLToStream(bytes);
    // ForPrint serialises without writing. Without a file name, or with a read-only file, nothing
    // is written and no error is raised.
    if (ForPrint || FFileName.isEmpty() || isXMLReadonly())
        return;
    Platform::TSemaphoreGuard semaphore(std::min<std::chrono::milliseconds>(ConfigSemaphoreWait, FLockWaitPeriod));
    TFileWaitReport waitReport(FOnWaitForFile, FFileName);
    // A .BLK file is first copied to a backup in the same folder: "Cfg.blk" gives "Cfg.~blk".
    // There are up to six attempts, 500 ms apart, with errors swallowed. When all of them fail,
    // the write goes ahead without a backup.
    if (QFileInfo(FFileName).suffix().toUpper() == QLatin1String("BLK") && Platform::FileExists(FFileName)) {
        const QString backup = QFileInfo(FFileName).path() + QLatin1Char('/') + QFileInfo(FFileName).completeBaseName() + QLatin1String(".~blk");
        for (int attempt = 1; attempt <= 6; ++attempt) {
            try {
                Platform::TLockedFile source =
                    OpenFileWaitForLock(FFileName, TOpenFileMode::ofmRead, false, FLockWaitPeriod, waitReport.OnWait());
                QByteArray old;
                if (source.ReadAll(old) && Platform::ReplaceFileContent(backup, old, false))
                    break;
            } catch (const Exception&) {
            }
            std::this_thread::sleep_for(500ms);
        }
    }
    Platform::TLockedFile file =
        OpenFileWaitForLock(FFileName, TOpenFileMode::ofmReadWrite, false, FLockWaitPeriod, waitReport.OnWait());
    const Platform::TResult result = Platform::ReplaceFileContent(FFileName, bytes);
    if (!result)
        throw EStreamError(FFileName + QLatin1String(": ") + result.ErrorText);
    // The stamp after the write lets the next ReadXMLFile treat this content as current and skip
    // the reread.
    FReadStamp = Platform::GetFileStamp(FFileName);
}
