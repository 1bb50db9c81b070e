#include "config/FastBLKReader.h"

#include <QFile>
#include <expat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <cstdint>

#include "config/EtkConfigStores_p.h"
#include "config/FastBLKNodeStore.h"

namespace {

QString RootName() { return QStringLiteral("BRENLOW"); }

[[noreturn]] void Fail(const QString& Message) {
    throw EBLKAssertion(Message + QLatin1String(" (FastBLKReader)"));
}

bool IsWhite(char C) { return static_cast<unsigned char>(C) <= 0x20; }

// Keys are looked up as UTF-8, the form the tree keeps its names in. An unpaired surrogate becomes a
// character no element name holds, so such a key is found nowhere, as before.
QByteArray KeyBytes(const QString& Key) { return Key.toUtf8(); }

std::string_view ViewOf(const QByteArray& Bytes) { return {Bytes.constData(), static_cast<size_t>(Bytes.size())}; }

// Cuts the text before the first backslash (or all of it) off Rest.
std::string_view NextSegment(std::string_view& Rest) {
    const size_t slash = Rest.find('\\');
    const std::string_view segment = Rest.substr(0, slash);
    Rest = slash == std::string_view::npos ? std::string_view() : Rest.substr(slash + 1);
    return segment;
}

// Element names of the format, and so key segments, begin with an ASCII letter or "_".
bool IsKeySegmentStart(QChar C) {
    const char16_t u = C.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
}

bool IsNameStart(QChar C) {
    const char16_t u = C.unicode();
    if (u < 128)
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
    return C.isLetter();
}

bool IsNameChar(QChar C) {
    const char16_t u = C.unicode();
    if (u < 128)
        return IsNameStart(C) || (u >= '0' && u <= '9') || u == '-' || u == '.' || u == ':';
    return C.isLetterOrNumber() || C.isMark() || u == 0xB7;
}

// ---- serialiser ----

// An output buffer grown in 256 KiB steps whenever less than 100 bytes would stay free.
class TOutBuffer {
public:
    explicit TOutBuffer(QByteArray& Target) : FTarget(Target) { FTarget.resize(0); }
    ~TOutBuffer() { FTarget.resize(FLength); }

    void Reserve(qsizetype Needed) {
        if (FTarget.size() - FLength - Needed >= 100)
            return;
        const qsizetype step = 262144;
        const qsizetype grow = ((Needed + 100) / step + 1) * step;
        FTarget.resize(FTarget.size() + grow);
        FData = FTarget.data();
    }
    void Put(char C) {
        Reserve(1);
        FData[FLength++] = C;
    }
    void Put(const char* Text, qsizetype Size) {
        Reserve(Size);
        std::memcpy(FData + FLength, Text, static_cast<size_t>(Size));
        FLength += Size;
    }
    template <size_t N> void Put(const char (&Text)[N]) { Put(Text, static_cast<qsizetype>(N - 1)); }
    // Raw pointer for a bulk write of at most Size bytes; Commit tells how many were written.
    char* Claim(qsizetype Size) {
        Reserve(Size);
        return FData + FLength;
    }
    void Commit(qsizetype Size) { FLength += Size; }

private:
    QByteArray& FTarget;
    char* FData = nullptr;
    qsizetype FLength = 0;
};

enum class TEncodeContext { ecContent, ecAttribute };

// Text as UTF-8 for the file. A character that XML cannot carry at all (U+FFFE, U+FFFF, an unpaired
// surrogate) would make the whole file unreadable; such characters become "¿" and U+FFFD instead.
QByteArray FileUtf8(QStringView Text) {
    const char16_t* data = reinterpret_cast<const char16_t*>(Text.utf16());
    const qsizetype size = Text.size();
    QByteArray bytes(size * 3, Qt::Uninitialized);  // a code unit takes at most three bytes
    char* target = bytes.data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = data[i];
        if (c < 128) {
            target[n++] = static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < size && data[i + 1] >= 0xDC00 && data[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (data[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        } else if (c == 0xFFFE || c == 0xFFFF) {
            c = 0xBF;  // "¿"
        }
        if (c < 0x800) {
            target[n++] = static_cast<char>(0xC0 | (c >> 6));
            target[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            target[n++] = static_cast<char>(0xE0 | (c >> 12));
            target[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            target[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            target[n++] = static_cast<char>(0xF0 | (c >> 18));
            target[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            target[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            target[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    bytes.truncate(n);
    return bytes;
}

// Writes UTF-8 Text escaped for character content or an attribute value. Only ASCII is escaped, and
// no byte of a character of several bytes is ASCII, so the bytes are looked at one by one.
void PutEncoded(TOutBuffer& Out, std::string_view Text, TEncodeContext Context) {
    if (Text.empty())
        return;  // an empty text may have no bytes at all to point to
    const qsizetype size = static_cast<qsizetype>(Text.size());
    bool plain = true;
    bool hasBreak = false;
    bool hasOtherControl = false;
    for (const char byte : Text) {
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 32 && c < 128) {
            if (c == '&' || c == '<' || c == '>' || c == '"' || c == '\'')
                plain = false;
            continue;
        }
        plain = false;
        if (c == '\t' || c == '\n' || c == '\r')
            hasBreak = true;
        else if (c < 32)
            hasOtherControl = true;
    }
    if (plain) {
        Out.Put(Text.data(), size);
        return;
    }
    char* target = Out.Claim(size * 6);  // the widest replacement, "&quot;" or "&#x0A;", has 6 bytes
    qsizetype n = 0;
    auto put = [&](const char* Text, int Length) {
        std::memcpy(target + n, Text, static_cast<size_t>(Length));
        n += Length;
    };
    for (const char byte : Text) {
        switch (byte) {
        case '&': put("&amp;", 5); continue;
        case '<': put("&lt;", 4); continue;
        case '>': put("&gt;", 4); continue;
        case '"': put("&quot;", 6); continue;
        case '\'': put("&apos;", 6); continue;
        default: break;
        }
        if (static_cast<unsigned char>(byte) < 32) {
            if (hasBreak && byte == '\n')
                put("&#x0A;", 6);
            else if (hasBreak && byte == '\r')
                put("&#x0D;", 6);
            else if (hasOtherControl)
                target[n++] = ' ';
            else if (byte == '\t' && Context == TEncodeContext::ecAttribute)
                put("&#x09;", 6);  // a literal tab in an attribute value reads back as a blank
            else
                target[n++] = byte;
            continue;
        }
        target[n++] = byte;
    }
    Out.Commit(n);
}

// The program's strings; what came from the file is UTF-8 already.
void PutEncoded(TOutBuffer& Out, QStringView Text, TEncodeContext Context) {
    PutEncoded(Out, ViewOf(FileUtf8(Text)), Context);
}

void PutEncoded(TOutBuffer& Out, const TBLKText& Text, TEncodeContext Context) {
    Text.Visit([&](auto Form) { PutEncoded(Out, Form, Context); });
}

void WriteStartTag(TOutBuffer& Out, const TBLKNodeElement& Node) {
    Out.Put("\r\n<");
    PutEncoded(Out, Node.TagNameBytes(), TEncodeContext::ecContent);
    if (const auto* attributs = Node.Attributs()) {
        for (const TBLKAttribut& attribut : *attributs) {
            Out.Put(' ');
            Out.Put(attribut.Name.data(), static_cast<qsizetype>(attribut.Name.size()));
            Out.Put("=\"");
            PutEncoded(Out, attribut.Value, TEncodeContext::ecAttribute);
            Out.Put('"');
        }
    }
    Out.Put('>');
    PutEncoded(Out, Node.ValueText(), TEncodeContext::ecContent);
}

void WriteEndTag(TOutBuffer& Out, const TBLKNodeElement& Node) {
    if (Node.ChildCount() > 0)
        Out.Put("\r\n");
    Out.Put("</");
    PutEncoded(Out, Node.TagNameBytes(), TEncodeContext::ecContent);
    Out.Put('>');
}

// With a stack of its own: the depth of the tree is the file's.
void WriteTree(TOutBuffer& Out, const TBLKNodeElement& Root) {
    struct TOpen {
        const TBLKNodeElement* Node;
        int NextChild;
    };
    std::vector<TOpen> open{{&Root, 0}};
    WriteStartTag(Out, Root);
    while (!open.empty()) {
        TOpen& top = open.back();
        if (top.NextChild < top.Node->ChildCount()) {
            const TBLKNodeElement* child = top.Node->Childs().GetValues(top.NextChild++);
            WriteStartTag(Out, *child);
            open.push_back({child, 0});  // invalidates top
            continue;
        }
        WriteEndTag(Out, *top.Node);
        open.pop_back();
    }
}

// The content of an element as the readers of the format see it: trailing line feeds that no
// carriage return precedes go, then leading line feeds; inner line breaks become CR LF. Only line
// feeds and carriage returns are touched, so the UTF-8 bytes are worked on as they are.
void NormaliseValue(std::string& Value) {
    while (!Value.empty() && Value.back() == '\n' && !(Value.size() >= 2 && Value[Value.size() - 2] == '\r'))
        Value.pop_back();
    Value.erase(0, Value.find_first_not_of('\n'));
    if (Value.find('\n') == std::string::npos)
        return;
    std::string lines;
    lines.reserve(Value.size() + Value.size() / 8);
    for (const char c : Value) {
        if (c == '\n')
            lines += "\r\n";
        else if (c != '\r')
            lines += c;
    }
    Value.swap(lines);
}

// Names repeat throughout a project file; keeping each once saves memory and copying. A
// direct-mapped table: a miss costs a hash and one comparison, and the name is kept anew.
class TNameCache {
public:
    explicit TNameCache(TBLKNodeStore& Store) : FStore(Store) {}

    std::string_view Get(const char* Name) {
        std::uint32_t hash = 2166136261u;
        size_t length = 0;
        for (; Name[length]; ++length)
            hash = (hash ^ static_cast<unsigned char>(Name[length])) * 16777619u;
        const std::string_view name(Name, length);
        std::string_view& slot = FSlots[hash & (SlotCount - 1)];
        if (slot == name)
            return slot;
        const std::string_view kept = FStore.KeepText(name);
        // The first name of a slot keeps it: a file of unique names would otherwise replace it each
        // time for nothing.
        if (slot.empty())
            slot = kept;
        return kept;
    }

private:
    static constexpr size_t SlotCount = 4096;
    TBLKNodeStore& FStore;
    std::vector<std::string_view> FSlots = std::vector<std::string_view>(SlotCount);
};

// expat keeps one small record per distinct element name until its parser is freed: a project file
// of many thousand key names cost a malloc each and a long free at the end. The small blocks of one
// parse come from larger ones that go with the parse at once. expat's memory functions get no
// context, so the arena of the parse at work on this thread is found through a thread-local pointer
// that a TExpatArena::TUse sets around every call into expat; a block asked for outside of one
// comes from the heap as usual.
class TExpatArena {
public:
    TExpatArena() = default;
    TExpatArena(const TExpatArena&) = delete;
    TExpatArena& operator=(const TExpatArena&) = delete;

    class TUse {
    public:
        explicit TUse(TExpatArena& Arena) : FPrevious(std::exchange(Current, &Arena)) {}
        ~TUse() { Current = FPrevious; }
        TUse(const TUse&) = delete;
        TUse& operator=(const TUse&) = delete;

    private:
        TExpatArena* FPrevious;
    };

    static const XML_Memory_Handling_Suite* Suite() {
        static constexpr XML_Memory_Handling_Suite suite{&Allocate, &Reallocate, &Free};
        return &suite;
    }

private:
    // Each block begins with its size; the lowest bit marks a block of an arena. expat stores
    // nothing that needs more than 8-byte alignment.
    static constexpr size_t HeaderSize = 8;
    static constexpr size_t ArenaBit = 1;
    static constexpr size_t LargestSmallBlock = 256;
    static constexpr size_t ArenaBlockSize = 64 * 1024;
    static inline thread_local TExpatArena* Current = nullptr;

    static size_t& SizeOf(void* Block) { return *reinterpret_cast<size_t*>(static_cast<char*>(Block) - HeaderSize); }

    static void* Allocate(size_t Size) {
        const size_t total = HeaderSize + ((Size + 7) & ~size_t(7));
        const bool small = Current && Size <= LargestSmallBlock;
        char* start = small ? Current->Take(total) : static_cast<char*>(std::malloc(total));
        if (!start)
            return nullptr;
        *reinterpret_cast<size_t*>(start) = small ? total | ArenaBit : total;
        return start + HeaderSize;
    }

    static void Free(void* Block) {
        if (Block && !(SizeOf(Block) & ArenaBit))
            std::free(static_cast<char*>(Block) - HeaderSize);
    }

    static void* Reallocate(void* Block, size_t Size) {
        if (!Block)
            return Allocate(Size);
        const size_t header = SizeOf(Block);
        if (!(header & ArenaBit)) {
            const size_t total = HeaderSize + ((Size + 7) & ~size_t(7));
            char* start = static_cast<char*>(std::realloc(static_cast<char*>(Block) - HeaderSize, total));
            if (!start)
                return nullptr;
            *reinterpret_cast<size_t*>(start) = total;
            return start + HeaderSize;
        }
        void* moved = Allocate(Size);  // the old block stays in its arena until the parse ends
        if (moved)
            std::memcpy(moved, Block, std::min(header - ArenaBit - HeaderSize, Size));
        return moved;
    }

    char* Take(size_t Size) {
        if (Size > FLeft) {
            FBlocks.push_back(std::make_unique_for_overwrite<char[]>(ArenaBlockSize));
            FFree = FBlocks.back().get();
            FLeft = ArenaBlockSize;
        }
        char* start = FFree;
        FFree += Size;
        FLeft -= Size;
        return start;
    }

    std::vector<std::unique_ptr<char[]>> FBlocks;
    char* FFree = nullptr;
    size_t FLeft = 0;
};

}  // namespace

// ---- parsing ----

struct TBLKParseState {
    explicit TBLKParseState(TBLKConnector& AConnector) : Connector(&AConnector), Names(*AConnector.FStore) {}
    TBLKParseState(const TBLKParseState&) = delete;
    TBLKParseState& operator=(const TBLKParseState&) = delete;
    ~TBLKParseState() {
        if (Parser) {
            TExpatArena::TUse use(Arena);
            XML_ParserFree(Parser);
        }
    }

    TBLKConnector* Connector;
    TExpatArena Arena;  // outlives the parser
    XML_Parser Parser = nullptr;
    XML_Status Status = XML_STATUS_OK;
    // What an open element has gathered so far. Its children join it when it ends, in one list of
    // the right size: lists grown child by child would leave a hole in the heap at every step.
    struct TOpenElement {
        std::string Text;
        std::vector<TBLKNodeElement*> Childs;
    };
    std::vector<TOpenElement> Open;  // by depth; the buffers are reused
    int Depth = 0;
    TNameCache Names;
    QString Failure;  // an exception caught inside a callback

    static void XMLCALL OnStart(void* Data, const XML_Char* Name, const XML_Char** Atts) {
        auto* state = static_cast<TBLKParseState*>(Data);
        try {
            state->Start(Name, Atts);
        } catch (const std::exception& e) {
            state->Stop(QString::fromUtf8(e.what()));
        }
    }
    static void XMLCALL OnEnd(void* Data, const XML_Char*) {
        auto* state = static_cast<TBLKParseState*>(Data);
        try {
            state->End();
        } catch (const std::exception& e) {
            state->Stop(QString::fromUtf8(e.what()));
        }
    }
    static void XMLCALL OnText(void* Data, const XML_Char* Text, int Length) {
        auto* state = static_cast<TBLKParseState*>(Data);
        if (state->Depth == 0)
            return;
        std::string& value = state->Open[static_cast<size_t>(state->Depth - 1)].Text;
        if (value.empty() && std::all_of(Text, Text + Length, IsWhite))
            return;
        value.append(Text, static_cast<size_t>(Length));
    }

    void Stop(const QString& Message) {
        if (Failure.isEmpty())
            Failure = Message;
        XML_StopParser(Parser, XML_FALSE);
    }

    void Start(const XML_Char* Name, const XML_Char** Atts) {
        TBLKConnector& c = *Connector;
        TBLKNodeElement* node;
        if (!c.ActRootNode) {
            node = c.FRootNode;
        } else {
            node = c.FStore->NewNode(c.ActRootNode);
            Open[static_cast<size_t>(Depth - 1)].Childs.push_back(node);
        }
        node->FTagName = Names.Get(Name);
        // expat has already resolved the references in attribute values; resolving them a second
        // time would turn a stored "&amp;lt;" into "<".
        if (Atts[0]) {
            size_t count = 0;
            while (Atts[count])
                count += 2;
            node->FAttributs = std::make_unique<std::vector<TBLKAttribut>>();
            node->FAttributs->reserve(count / 2);
            for (size_t i = 0; i < count; i += 2)
                node->FAttributs->push_back({Names.Get(Atts[i]), TBLKText::FromFile(c.FStore->KeepText(Atts[i + 1]))});
        }
        c.ActRootNode = node;
        if (static_cast<int>(Open.size()) <= Depth)
            Open.emplace_back();
        ++Depth;
    }

    void End() {
        TBLKConnector& c = *Connector;
        TOpenElement& open = Open[static_cast<size_t>(Depth - 1)];
        if (!open.Text.empty()) {
            NormaliseValue(open.Text);
            c.ActRootNode->FValue = TBLKText::FromFile(c.FStore->KeepText(open.Text));
            open.Text.clear();
        }
        TakeChilds(*c.ActRootNode, open);
        --Depth;
        c.ActRootNode = c.ActRootNode->FParent;
    }

    // After a failure: elements still open keep the content read so far.
    void FlushOpen() {
        TBLKNodeElement* node = Connector->ActRootNode;
        for (int depth = Depth; depth > 0 && node; --depth, node = node->FParent) {
            TOpenElement& open = Open[static_cast<size_t>(depth - 1)];
            if (!open.Text.empty())
                node->FValue = TBLKText::FromFile(Connector->FStore->KeepText(open.Text));
            TakeChilds(*node, open);
        }
    }

    static void TakeChilds(TBLKNodeElement& Node, TOpenElement& Element) {
        if (Element.Childs.empty())
            return;
        Node.FChilds.Assign(Element.Childs);
        Element.Childs.clear();
    }
};

// ---- TBLKText ----

TBLKText& TBLKText::operator=(TBLKText&& Other) noexcept {
    if (this != &Other) {
        Reset();
        FIsSet = std::exchange(Other.FIsSet, false);
        if (FIsSet)
            FSet = std::exchange(Other.FSet, nullptr);
        else
            FBytes = std::exchange(Other.FBytes, nullptr);
        FSize = std::exchange(Other.FSize, 0);
    }
    return *this;
}

TBLKText TBLKText::FromFile(std::string_view Bytes) {
    TBLKText text;
    text.FBytes = Bytes.data();
    text.FSize = static_cast<quint32>(Bytes.size());  // a file's text is far below 4 GiB: the file is in memory
    return text;
}

QString TBLKText::ToString() const {
    if (FIsSet)
        return *FSet;
    return FSize == 0 ? QString() : FromUtf8Text(std::string_view(FBytes, FSize));
}

void TBLKText::Set(const QString& Text) {
    auto* text = new QString(Text);
    Reset();
    FSet = text;
    FIsSet = true;
}

void TBLKText::Reset() {
    if (FIsSet)
        delete FSet;
    FBytes = nullptr;
    FSize = 0;
    FIsSet = false;
}

// ---- TBLKNodeElements ----

void TBLKNodeElements::Add(TBLKNodeElement* Node) {
    FItems.push_back(Node);
    if (FIndex)
        FIndex->try_emplace(Node->TagNameBytes(), Node);  // an earlier namesake stays first
}

bool TBLKNodeElements::Extract(TBLKNodeElement* Node) {
    const auto it = std::find(FItems.begin(), FItems.end(), Node);
    if (it == FItems.end())
        return false;
    FItems.erase(it);
    FIndex.reset();  // a later sibling of the same name may now be the first
    return true;
}

void TBLKNodeElements::Assign(const std::vector<TBLKNodeElement*>& Nodes) {
    FIndex.reset();
    FItems.assign(Nodes.begin(), Nodes.end());
}

std::vector<TBLKNodeElement*> TBLKNodeElements::TakeAll() {
    FIndex.reset();
    return std::exchange(FItems, {});
}

TBLKNodeElement* TBLKNodeElements::Find(std::string_view Name) const {
    if (FItems.size() < IndexThreshold) {
        for (TBLKNodeElement* item : FItems)
            if (item->TagNameBytes() == Name)
                return item;
        return nullptr;
    }
    if (!FIndex) {
        FIndex = std::make_unique<TNameIndex>(FItems.size());
        for (TBLKNodeElement* item : FItems)
            FIndex->try_emplace(item->TagNameBytes(), item);  // the first of namesakes wins
    }
    const auto found = FIndex->find(Name);
    return found == FIndex->end() ? nullptr : found->second;
}

// ---- TBLKNodeElement ----

QString TBLKNodeElement::NameText(std::string_view Name) { return QString::fromUtf8(Name.data(), static_cast<qsizetype>(Name.size())); }

QString TBLKNodeElement::TagName() const { return NameText(FTagName); }

void TBLKNodeElement::SetTagName(const QString& Name) {
    FTagName = FStore->KeepName(Name);
    if (FParent)
        FParent->FChilds.NameChanged();
}

bool TBLKNodeElement::SetValue(const QString& Value) {
    if (FValue.Equals(Value))
        return false;
    FValue.Set(Value);
    return true;
}

bool TBLKNodeElement::AddAttribut(const QString& Key, const QString& Value) {
    if (Key.isEmpty())
        Fail(QStringLiteral("Leere Attributnamen sind nicht zulässig"));
    if (!FAttributs)
        FAttributs = std::make_unique<std::vector<TBLKAttribut>>();
    const QByteArray name = KeyBytes(Key);
    for (TBLKAttribut& attribut : *FAttributs) {
        if (attribut.Name == ViewOf(name)) {
            if (attribut.Value.Equals(Value))
                return false;
            attribut.Value.Set(Value);
            return true;
        }
    }
    FAttributs->push_back({FStore->KeepName(Key), TBLKText()});
    FAttributs->back().Value.Set(Value);
    return true;
}

const TBLKText* TBLKNodeElement::FindAttribut(const QString& Key) const { return FindAttribut(ViewOf(KeyBytes(Key))); }

const TBLKText* TBLKNodeElement::FindAttribut(std::string_view Key) const {
    if (!FAttributs)
        return nullptr;
    for (const TBLKAttribut& attribut : *FAttributs)
        if (attribut.Name == Key)
            return &attribut.Value;
    return nullptr;
}

bool TBLKNodeElement::DeleteAttribute(const QString& Key) {
    if (!FAttributs)
        return false;
    const QByteArray name = KeyBytes(Key);
    const auto it = std::find_if(FAttributs->begin(), FAttributs->end(),
                                 [&](const TBLKAttribut& attribut) { return attribut.Name == ViewOf(name); });
    if (it == FAttributs->end())
        return false;
    FAttributs->erase(it);
    return true;
}

TBLKAttributes TBLKNodeElement::AttributTexts() const {
    TBLKAttributes attributes;
    if (FAttributs)
        for (const TBLKAttribut& attribut : *FAttributs)
            attributes.emplace_back(NameText(attribut.Name), attribut.Value.ToString());
    return attributes;
}

void TBLKNodeElement::Clear() {
    FTagName = {};
    FValue = TBLKText();
    FAttributs.reset();
    DeleteSubKeys();
}

void TBLKNodeElement::DeleteSubKeys() {
    for (TBLKNodeElement* child : FChilds.TakeAll())
        FStore->Release(child);
}

TBLKNodeElement* TBLKNodeElement::CreateSubKey(const QString& Key) {
    if (Key.isEmpty())
        throw EBLKKeyError(QStringLiteral("Leere Tagnamen sind nicht zulässig"));
    // Named before it joins the list, so that the list's name index stays valid.
    TBLKNodeElement* node = FStore->NewNode(nullptr);
    node->SetTagName(Key);
    node->FParent = this;
    FChilds.Add(node);
    return node;
}

void TBLKNodeElement::DeleteSubNode(TBLKNodeElement* Node) {
    if (!FChilds.Extract(Node))
        Fail(QStringLiteral("Knoten ist kein Kind dieses Knotens: ") + (Node ? Node->TagName() : QString()));
    FStore->Release(Node);
}

bool TBLKNodeElement::CheckInvariance(QString* Reason) const {
    auto fail = [Reason](const QString& Text) {
        if (Reason)
            *Reason = Text;
        return false;
    };
    for (const TBLKNodeElement* p = FParent; p; p = p->FParent)
        if (p == this)
            return fail(QStringLiteral("Rekursion"));
    // Every node below is checked with a stack of its own: the depth is the file's. A node reached
    // twice would be its own ancestor; the parent links rule that out for the nodes below this one.
    std::vector<const TBLKNodeElement*> pending{this};
    while (!pending.empty()) {
        const TBLKNodeElement* node = pending.back();
        pending.pop_back();
        if (node->FTagName.empty())
            return fail(QStringLiteral("Leerer Tagname"));
        if (node->FAttributs)
            for (const TBLKAttribut& attribut : *node->FAttributs)
                if (attribut.Name.empty())
                    return fail(QStringLiteral("Leerer Attributname in ") + node->TagName());
        for (const TBLKNodeElement* child : node->FChilds) {
            if (child->FParent != node)
                return fail(QStringLiteral("Falscher Parent in ") + child->TagName());
            if (child == this)
                return fail(QStringLiteral("Rekursion"));
            pending.push_back(child);
        }
    }
    return true;
}

// ---- TBLKConnector ----

TBLKConnector::TBLKConnector() : FStore(std::make_unique<TBLKNodeStore>()) { Clear(); }

TBLKConnector::~TBLKConnector() = default;

void TBLKConnector::Clear() {
    NewTree();
    FRootNode->SetTagName(RootName());
}

// Drops the whole tree at once; the new root has no name yet.
void TBLKConnector::NewTree() {
    FRootNode = nullptr;
    ActRootNode = nullptr;
    FStore->Clear();
    FRootNode = FStore->NewNode(nullptr);
}

bool TBLKConnector::LoadFromStream(const QByteArray& Bytes, QStringList& Errors, const QString& FileName) {
    BeginLoad(FileName);
    // Fed in pieces: expat copies what it is given into a buffer of its own, which would double a
    // large file in memory.
    constexpr qsizetype chunk = 256 * 1024;
    for (qsizetype offset = 0; offset < Bytes.size(); offset += chunk)
        if (!Feed(Bytes.constData() + offset, std::min(chunk, Bytes.size() - offset)))
            break;
    return EndLoad(Errors);
}

void TBLKConnector::BeginLoad(const QString& FileName) {
    FLoad.reset();
    Errorlist.clear();
    NewTree();
    auto state = std::make_unique<TBLKParseState>(*this);
    TExpatArena::TUse use(state->Arena);
    state->Parser = XML_ParserCreate_MM("UTF-8", TExpatArena::Suite(), nullptr);
    if (!state->Parser) {
        Errorlist << QStringLiteral("XML-Parser konnte nicht erzeugt werden");
        return;
    }
    XML_SetUserData(state->Parser, state.get());
    XML_SetElementHandler(state->Parser, &TBLKParseState::OnStart, &TBLKParseState::OnEnd);
    XML_SetCharacterDataHandler(state->Parser, &TBLKParseState::OnText);
    const QByteArray base = QFile::encodeName(FileName);
    if (!base.isEmpty())
        XML_SetBase(state->Parser, base.constData());
    FLoad = std::move(state);
}

bool TBLKConnector::Feed(const char* Data, qsizetype Size) {
    if (!FLoad || FLoad->Status != XML_STATUS_OK)
        return false;
    TExpatArena::TUse use(FLoad->Arena);
    FLoad->Status = XML_Parse(FLoad->Parser, Data, static_cast<int>(Size), XML_FALSE);
    return FLoad->Status == XML_STATUS_OK;
}

bool TBLKConnector::EndLoad(QStringList& Errors) {
    if (FLoad) {
        TBLKParseState& state = *FLoad;
        if (state.Status == XML_STATUS_OK) {
            TExpatArena::TUse use(state.Arena);
            state.Status = XML_Parse(state.Parser, nullptr, 0, XML_TRUE);
        }
        if (state.Status != XML_STATUS_OK) {
            state.FlushOpen();
            if (!state.Failure.isEmpty())
                Errorlist << state.Failure;
            else
                Errorlist << QStringLiteral("%1 (Zeile %2, Spalte %3)")
                                 .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(state.Parser))),
                                      QString::number(XML_GetCurrentLineNumber(state.Parser)),
                                      QString::number(XML_GetCurrentColumnNumber(state.Parser) + 1));
        }
        FLoad.reset();
    }
    ActRootNode = nullptr;
    if (FRootNode->TagNameBytes().empty())
        FRootNode->SetTagName(RootName());  // nothing parsed: keep the tree usable
    Errors = Errorlist;
    return Errorlist.isEmpty();
}

void TBLKConnector::WriteToStream(QByteArray& OutStream) const { OutStream.append(WriteToBytes()); }

QByteArray TBLKConnector::WriteToBytes() const {
    QByteArray bytes;
    {
        TOutBuffer out(bytes);
        out.Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        WriteTree(out, *FRootNode);
    }
    return bytes;
}

void TBLKConnector::CheckKeySegments(const QString& Key, const QString& Owner) {
    for (QStringView segment : QStringView(Key).split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        const QString prefix = Owner + QLatin1String(": ");
        if (segment.contains(QLatin1Char(' ')))
            throw EBLKKeyError(prefix + QLatin1String("Key darf keine Leerzeichen enthalten: ") + Key);
        if (segment.contains(QLatin1Char('>')))
            throw EBLKKeyError(prefix + QLatin1String("Key darf kein > Zeichen enthalten: ") + Key);
        if (segment.contains(QLatin1Char('<')))
            throw EBLKKeyError(prefix + QLatin1String("Key darf kein < Zeichen enthalten: ") + Key);
        if (!IsKeySegmentStart(segment.front()))
            throw EBLKKeyError(prefix + QLatin1String("Key darf kein ") + segment.front() +
                               QLatin1String(" Zeichen enthalten: ") + Key);
        for (QChar c : segment)
            if (!IsNameChar(c))
                throw EBLKKeyError(prefix + QLatin1String("Key darf kein ") + c + QLatin1String(" Zeichen enthalten: ") + Key);
    }
}

TBLKNodeElement* TBLKConnector::FindNode(const QString& Key, bool Create, bool* Created) {
    if (Created)
        *Created = false;
    if (Key.endsWith(QLatin1Char('\\')))
        Fail(QStringLiteral("Der Key darf nicht mit Backslash enden: ") + Key);
    if (Key.startsWith(QLatin1Char('\\')))
        Fail(QStringLiteral("Der Key darf nicht mit Backslash anfangen: ") + Key);
    TBLKNodeElement* node = FRootNode;
    if (Key.isEmpty())
        return node;
    if (Create) {
        if (Key.contains(QLatin1String("\\\\")))
            throw EBLKKeyError(QStringLiteral("Leere Tagnamen sind nicht zulässig"));
        CheckKeySegments(Key, QStringLiteral("TEtkConfigXMLFast"));
    }
    const QByteArray key = KeyBytes(Key);
    std::string_view rest = ViewOf(key);
    while (!rest.empty()) {
        const std::string_view segment = NextSegment(rest);
        TBLKNodeElement* child = node->FindChild(segment);
        if (!child) {
            if (!Create)
                return nullptr;
            child = node->CreateSubKey(QString::fromUtf8(segment.data(), static_cast<qsizetype>(segment.size())));
            if (Created)
                *Created = true;
        }
        node = child;
    }
    return node;
}

QString TBLKConnector::ReadRawString(const QString& Key, const QString& Default) {
    const TBLKNodeElement* node = FindNode(Key, false);
    return node ? node->Value() : Default;
}

bool TBLKConnector::WriteRawString(const QString& Key, const QString& Value) {
    bool created = false;
    TBLKNodeElement* node = FindNode(Key, true, &created);
    return node->SetValue(Value) || created;
}

QString TBLKConnector::ReadAttribute(const QString& Key, const QString& AttName) {
    const TBLKNodeElement* node = FindNode(Key, false);
    const TBLKText* value = node ? node->FindAttribut(AttName) : nullptr;
    return value ? value->ToString() : QString();
}

void TBLKConnector::CheckAttributeName(const QString& AttName, const QString& Owner) {
    if (AttName.isEmpty() || !IsNameStart(AttName.front()) || !std::all_of(AttName.begin(), AttName.end(), IsNameChar))
        throw EBLKKeyError(Owner + QLatin1String(": Ungültiger Attributname: ") + AttName);
}

bool TBLKConnector::WriteAttribute(const QString& Key, const QString& AttName, const QString& Value) {
    CheckAttributeName(AttName, QStringLiteral("TEtkConfigXMLFast"));
    bool created = false;
    TBLKNodeElement* node = FindNode(Key, true, &created);
    return node->AddAttribut(AttName, Value) || created;
}

void TBLKConnector::ReadKeys(const QString& Key, QStringList& SubKeys) {
    SubKeys.clear();
    if (const TBLKNodeElement* node = FindNode(Key, false))
        for (const TBLKNodeElement* child : node->Childs())
            SubKeys << child->TagName();
}

void TBLKConnector::ReadAllAttributes(const QString& Key, TBLKAttributes& Map) {
    const TBLKNodeElement* node = FindNode(Key, false);
    Map = node ? node->AttributTexts() : TBLKAttributes();
}

bool TBLKConnector::Deletekey(const QString& Key) {
    TBLKNodeElement* node = FindNode(Key, false);
    if (!node)
        return false;
    if (node == FRootNode) {
        // The root keeps its name: a nameless root would break the tree's invariant.
        const QString name = node->TagName();
        node->Clear();
        node->SetTagName(name);
        return true;
    }
    node->Parent()->DeleteSubNode(node);
    return true;
}

bool TBLKConnector::DeleteAttribute(const QString& Key, const QString& AttName) {
    TBLKNodeElement* node = FindNode(Key, false);
    return node && node->DeleteAttribute(AttName);
}

bool TBLKConnector::DeleteValue(const QString& Key) {
    TBLKNodeElement* node = FindNode(Key, false);
    if (!node || node->ValueText().IsEmpty())
        return false;
    node->DeleteValue();
    return true;
}

bool TBLKConnector::DeleteSubKeys(const QString& Key) {
    TBLKNodeElement* node = FindNode(Key, false);
    if (!node || node->ChildCount() == 0)
        return false;
    node->DeleteSubKeys();
    return true;
}

bool TBLKConnector::RenameKey(const QString& Key, const QString& NewKey) {
    TBLKNodeElement* node = FindNode(Key, false);
    if (!node)
        return false;
    if (NewKey.isEmpty() || NewKey.contains(QLatin1Char('\\')))
        throw EBLKKeyError(QStringLiteral("Leere Tagnamen sind nicht zulässig"));
    CheckKeySegments(NewKey, QStringLiteral("TEtkConfigXMLFast"));
    if (node->TagName() == NewKey)
        return false;
    node->SetTagName(NewKey);
    return true;
}

bool TBLKConnector::ElementsInKeyHasAttribut(const QString& Key, const QString& AttName, const QString& AttValue) {
    if (Key.endsWith(QLatin1Char('\\')))
        Fail(QStringLiteral("Der Key darf nicht mit Backslash enden: ") + Key);
    if (Key.startsWith(QLatin1Char('\\')))
        Fail(QStringLiteral("Der Key darf nicht mit Backslash anfangen: ") + Key);
    const TBLKNodeElement* node = FRootNode;
    const QByteArray name = KeyBytes(AttName);
    auto marked = [&](const TBLKNodeElement* Node) {
        const TBLKText* value = Node->FindAttribut(ViewOf(name));
        return value && value->Equals(AttValue);
    };
    if (marked(node))
        return true;
    // Walked segment by segment without splitting: the facade asks this before every variant read.
    const QByteArray key = KeyBytes(Key);
    std::string_view rest = ViewOf(key);
    while (!rest.empty()) {
        node = node->FindChild(NextSegment(rest));
        if (!node)
            return false;
        if (marked(node))
            return true;
    }
    return false;
}

bool TBLKConnector::KeyExists(const QString& Key) { return FindNode(Key, false) != nullptr; }

bool TBLKConnector::CheckInvariance(QString* Reason) const { return FRootNode->CheckInvariance(Reason); }
