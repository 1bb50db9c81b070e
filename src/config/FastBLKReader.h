// FastBLKReader.h: the light in-memory tree of a project file (TBLKNodeElement nodes under a
// TBLKConnector), filled by expat's event interface and written back by our own serialiser in the
// project-file layout. Nodes live in blocks of the tree's TBLKNodeStore, and what the file held stays
// UTF-8 there until it is asked for: a tree takes about two and a half times its file. One thread at
// a time. Programming errors (bad key, broken tree) raise EBLKAssertion; names that cannot be
// element names raise EBLKKeyError before the tree changes.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/Exception.h"

// A broken invariant or a malformed key: a programming error, reported with the source name.
class EBLKAssertion : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EBLKAssertion"; }
};

// A key segment that cannot be an element name (blank, "<", a leading digit, ...).
class EBLKKeyError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EBLKKeyError"; }
};

// A parse that reported errors; the message names the file.
class EBLKParserError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EBLKParserError"; }
};

class TBLKNodeElement;
class TBLKNodeStore;
struct TBLKParseState;

// Attributes in insertion order, as ReadAllAttributes hands them out.
using TBLKAttributes = std::vector<std::pair<QString, QString>>;

// The text of a value or an attribute: the UTF-8 bytes the file held, kept in the tree's node store
// and decoded only when asked for, or a string the program set, kept as it was given. As small as a
// view of bytes: a tree holds one per element and attribute.
class TBLKText {
public:
    TBLKText() = default;
    ~TBLKText() { Reset(); }
    TBLKText(TBLKText&& Other) noexcept { *this = std::move(Other); }
    TBLKText& operator=(TBLKText&& Other) noexcept;
    // Bytes are valid UTF-8 that outlives the text.
    static TBLKText FromFile(std::string_view Bytes);

    QString ToString() const;
    bool IsEmpty() const { return FIsSet ? FSet->isEmpty() : FSize == 0; }
    bool Equals(const QString& Text) const { return ToString() == Text; }
    void Set(const QString& Text);
    // Calls Use with the bytes of the file (std::string_view) or with the program's string.
    template <class TUse> void Visit(TUse&& Use) const {
        if (FIsSet)
            Use(QStringView(*FSet));
        else
            Use(std::string_view(FBytes, FSize));
    }

private:
    void Reset();

    union {
        const char* FBytes = nullptr;  // FSize bytes of the file
        QString* FSet;                 // owned; what the program set
    };
    quint32 FSize = 0;
    bool FIsSet = false;
};

struct TBLKAttribut {
    std::string_view Name;  // UTF-8, kept by the node store
    TBLKText Value;
};

// The children of a node in document order; the nodes belong to the tree's node store. Long lists
// are searched through a name index built on their first search, so a key among many thousand
// siblings is found without comparing them all.
class TBLKNodeElements {
public:
    TBLKNodeElements() = default;
    TBLKNodeElements(const TBLKNodeElements&) = delete;
    TBLKNodeElements& operator=(const TBLKNodeElements&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    TBLKNodeElement* GetValues(int Index) const { return FItems[static_cast<size_t>(Index)]; }
    // The node is named already.
    void Add(TBLKNodeElement* Node);
    bool Extract(TBLKNodeElement* Node);
    // Replaces the list by Nodes, which are named already.
    void Assign(const std::vector<TBLKNodeElement*>& Nodes);
    // Empties the list and hands back what it held.
    std::vector<TBLKNodeElement*> TakeAll();
    // The first node named Name (UTF-8) in document order, or null.
    TBLKNodeElement* Find(std::string_view Name) const;
    // To be called after a node of this list was renamed.
    void NameChanged() { FIndex.reset(); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    // Name -> first node of that name; the keys view the names the node store keeps.
    using TNameIndex = std::unordered_map<std::string_view, TBLKNodeElement*>;
    static constexpr size_t IndexThreshold = 16;

    std::vector<TBLKNodeElement*> FItems;
    mutable std::unique_ptr<TNameIndex> FIndex;  // null until a long list is searched
};

// A node of a tree; made and taken back by the tree's node store (TBLKNodeStore::NewNode).
class TBLKNodeElement {
public:
    TBLKNodeElement() = default;
    TBLKNodeElement(const TBLKNodeElement&) = delete;
    TBLKNodeElement& operator=(const TBLKNodeElement&) = delete;

    TBLKNodeElement* Parent() const { return FParent; }
    QString TagName() const;
    std::string_view TagNameBytes() const { return FTagName; }  // UTF-8
    // Renames the node; a parent's search finds it under the new name.
    void SetTagName(const QString& Name);
    QString Value() const { return FValue.ToString(); }
    const TBLKText& ValueText() const { return FValue; }
    // True when the value changed.
    bool SetValue(const QString& Value);
    void DeleteValue() { FValue = TBLKText(); }
    const TBLKNodeElements& Childs() const { return FChilds; }

    // Sets or replaces an attribute; true when something changed.
    bool AddAttribut(const QString& Key, const QString& Value);
    const TBLKText* FindAttribut(const QString& Key) const;
    const TBLKText* FindAttribut(std::string_view Key) const;  // Key in UTF-8
    const std::vector<TBLKAttribut>* Attributs() const { return FAttributs.get(); }  // null without any
    bool DeleteAttribute(const QString& Key);
    // The attributes decoded, in insertion order.
    TBLKAttributes AttributTexts() const;
    int AttributCount() const { return FAttributs ? static_cast<int>(FAttributs->size()) : 0; }
    int ChildCount() const { return FChilds.Count(); }
    // Drops tag, attributes, value and children; the children go back to the node store.
    void Clear();
    void DeleteSubKeys();
    TBLKNodeElement* CreateSubKey(const QString& Key);
    void DeleteSubNode(TBLKNodeElement* Node);
    TBLKNodeElement* FindChild(std::string_view Name) const { return FChilds.Find(Name); }
    // Tag not empty, no empty attribute name, not its own ancestor, for this node and all below it.
    // Diagnostic in Reason.
    bool CheckInvariance(QString* Reason = nullptr) const;

private:
    friend class TBLKNodeStore;
    friend struct TBLKParseState;
    static QString NameText(std::string_view Name);

    TBLKNodeStore* FStore = nullptr;  // where the node lives and its names are kept
    TBLKNodeElement* FParent = nullptr;
    std::string_view FTagName;
    TBLKText FValue;
    std::unique_ptr<std::vector<TBLKAttribut>> FAttributs;  // created with the first attribute
    TBLKNodeElements FChilds;
};

class TBLKConnector {
public:
    TBLKConnector();
    ~TBLKConnector();
    TBLKConnector(const TBLKConnector&) = delete;
    TBLKConnector& operator=(const TBLKConnector&) = delete;

    QStringList Errorlist;  // parser errors of the last parse

    void Clear();
    // Parses Bytes (UTF-8, byte-order mark allowed) into the tree; false when errors were reported.
    // Errors receives the error list. FileName only names the source in messages.
    bool LoadFromStream(const QByteArray& Bytes, QStringList& Errors, const QString& FileName = {});
    // The same in pieces, so that a large file is never held whole beside its tree: BeginLoad, Feed
    // each piece in order (false once the parse has failed: the rest need not be read), EndLoad.
    void BeginLoad(const QString& FileName = {});
    bool Feed(const char* Data, qsizetype Size);
    bool EndLoad(QStringList& Errors);
    // Serialises the tree in the project-file layout.
    void WriteToStream(QByteArray& OutStream) const;
    QByteArray WriteToBytes() const;

    QString ReadRawString(const QString& Key, const QString& Default);
    bool WriteRawString(const QString& Key, const QString& Value);
    QString ReadAttribute(const QString& Key, const QString& AttName);
    bool WriteAttribute(const QString& Key, const QString& AttName, const QString& Value);
    void ReadKeys(const QString& Key, QStringList& SubKeys);
    void ReadAllAttributes(const QString& Key, TBLKAttributes& Map);
    bool Deletekey(const QString& Key);
    bool DeleteAttribute(const QString& Key, const QString& AttName);
    bool DeleteValue(const QString& Key);
    bool DeleteSubKeys(const QString& Key);
    bool RenameKey(const QString& Key, const QString& NewKey);
    bool ElementsInKeyHasAttribut(const QString& Key, const QString& AttName, const QString& AttValue);
    bool KeyExists(const QString& Key);
    bool CheckInvariance(QString* Reason = nullptr) const;

    // Finds the node of Key; with Create, missing nodes are appended and Created is set.
    TBLKNodeElement* FindNode(const QString& Key, bool Create, bool* Created = nullptr);
    TBLKNodeElement* RootNode() const { return FRootNode; }

    // Raises EBLKKeyError for the first segment of Key that cannot be an element name; a segment
    // begins with an ASCII letter or "_".
    static void CheckKeySegments(const QString& Key, const QString& Owner);
    // Raises EBLKKeyError when AttName cannot be an attribute name.
    static void CheckAttributeName(const QString& AttName, const QString& Owner);

private:
    std::unique_ptr<TBLKNodeStore> FStore;
    TBLKNodeElement* FRootNode = nullptr;    // lives in FStore, made anew by Clear
    TBLKNodeElement* ActRootNode = nullptr;  // the node being filled while parsing
    std::unique_ptr<TBLKParseState> FLoad;     // the parse between BeginLoad and EndLoad
    friend struct TBLKParseState;
    void NewTree();
};
