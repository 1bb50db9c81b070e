/*
 * Hands out tree nodes from arrays of NodesPerBlock nodes, reuses released nodes before taking
 * fresh ones, and copies texts into large byte blocks that are freed only as a whole. KeepName
 * keeps each distinct name once in a node-based set. Clear drops all blocks at once, which
 * invalidates every node and text view handed out before.
 */
#include "config/FastBLKNodeStore.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

#include "config/FastBLKReader.h"

TBLKNodeStore::TBLKNodeStore() = default;

TBLKNodeStore::~TBLKNodeStore() = default;

TBLKNodeElement* TBLKNodeStore::NewNode(TBLKNodeElement* Parent) {
    TBLKNodeElement* node;
    if (!FReleased.empty()) {
        node = FReleased.back();
        FReleased.pop_back();
    } else {
        // FNodesUsed starts at, and is reset to, NodesPerBlock, so the first call, and the first
        // after Clear, allocates a block.
        if (FNodesUsed == NodesPerBlock) {
            FNodeBlocks.push_back(std::make_unique<TBLKNodeElement[]>(NodesPerBlock));
            FNodesUsed = 0;
        }
        node = &FNodeBlocks.back()[FNodesUsed++];
        // Only fresh nodes need their store set; a reused node keeps the one it got here.
        node->FStore = this;
    }
    node->FParent = Parent;
    return node;
}

// With a stack of its own: the depth of a tree is its file's.
void TBLKNodeStore::Release(TBLKNodeElement* Node) {
    std::vector<TBLKNodeElement*> pending{Node};
    while (!pending.empty()) {
        TBLKNodeElement* node = pending.back();
        pending.pop_back();
        // Children are taken out before node->Clear, so Clear finds none and does not recurse into
        // Release.
        for (TBLKNodeElement* child : node->FChilds.TakeAll())
            pending.push_back(child);
        node->Clear();
        node->FParent = nullptr;
        FReleased.push_back(node);
    }
}

std::string_view TBLKNodeStore::KeepText(std::string_view Bytes) {
    if (Bytes.empty())
        return {};
    char* target;
    // Texts above a quarter of a block (262144 bytes) get a block of their own.
    if (Bytes.size() > TextBlockSize / 4) {
        // A long text gets a block of its own, so that the current block goes on being filled.
        FTextBlocks.push_back(std::make_unique_for_overwrite<char[]>(Bytes.size()));
        target = FTextBlocks.back().get();
    } else {
        // A text that does not fit starts a new block; the unused end of the old one is never
        // filled.
        if (Bytes.size() > FTextLeft) {
            FTextBlocks.push_back(std::make_unique_for_overwrite<char[]>(TextBlockSize));
            FTextFree = FTextBlocks.back().get();
            FTextLeft = TextBlockSize;
        }
        target = FTextFree;
        FTextFree += Bytes.size();
        FTextLeft -= Bytes.size();
    }
    std::memcpy(target, Bytes.data(), Bytes.size());
    return {target, Bytes.size()};
}

std::string_view TBLKNodeStore::KeepName(QStringView Name) {
    const QByteArray bytes = Name.toUtf8();
    // emplace returns the existing entry for a duplicate name, so repeated names share one copy.
    return *FNames.emplace(bytes.constData(), static_cast<size_t>(bytes.size())).first;
}

void TBLKNodeStore::Clear() {
    // Released pointers point into the blocks freed next, so they must go too.
    FReleased.clear();
    FNodeBlocks.clear();
    FNodesUsed = NodesPerBlock;
    FTextBlocks.clear();
    FTextFree = nullptr;
    FTextLeft = 0;
    FNames.clear();
}
