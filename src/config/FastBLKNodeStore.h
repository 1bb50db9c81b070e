// FastBLKNodeStore.h: where the nodes and texts of one fast tree (FastBLKReader) live. Nodes are
// handed out of blocks of a few thousand instead of one heap object each, nodes taken out of the
// tree are kept for reuse, the texts a parse reads stay as UTF-8 bytes in large blocks, and the
// names the program gives are kept once each. Everything dies with the store or with Clear. Owned
// by its TBLKConnector; one thread at a time; raises nothing of its own.
#pragma once
#include <QStringView>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class TBLKNodeElement;

class TBLKNodeStore {
public:
    TBLKNodeStore();
    ~TBLKNodeStore();
    TBLKNodeStore(const TBLKNodeStore&) = delete;
    TBLKNodeStore& operator=(const TBLKNodeStore&) = delete;

    // An empty node of this store, not in any tree yet.
    TBLKNodeElement* NewNode(TBLKNodeElement* Parent);
    // Node and every node below it leave the tree for reuse; their texts stay until Clear.
    void Release(TBLKNodeElement* Node);
    // A copy of Bytes that lives until Clear.
    std::string_view KeepText(std::string_view Bytes);
    // Name as UTF-8, kept once however often it is asked for.
    std::string_view KeepName(QStringView Name);
    // Frees every node and text at once; nodes handed out before are gone.
    void Clear();

private:
    static constexpr size_t NodesPerBlock = 4096;
    static constexpr size_t TextBlockSize = 1024 * 1024;

    std::vector<std::unique_ptr<TBLKNodeElement[]>> FNodeBlocks;
    size_t FNodesUsed = NodesPerBlock;  // in the last block; a full block makes the next one
    std::vector<TBLKNodeElement*> FReleased;
    std::vector<std::unique_ptr<char[]>> FTextBlocks;
    char* FTextFree = nullptr;  // the unused end of the last text block
    size_t FTextLeft = 0;
    std::unordered_set<std::string> FNames;  // node-based: the views handed out stay valid
};
