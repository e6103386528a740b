#pragma once

#include <vector>

// Disjoint sets over photo indices 0..n-1 (path halving, union by size). One thread at a time.
class KVFindSimilarUnionFind {
public:
    explicit KVFindSimilarUnionFind(int inCount = 0);

    int find(int inIndex);
    // True when the two were in different sets.
    bool unite(int inA, int inB);
    bool connected(int inA, int inB) { return find(inA) == find(inB); }
    // Unites every element with the representative it has in inOther.
    void merge(KVFindSimilarUnionFind& ioOther);
    // The sets of at least two elements, each in ascending order, ordered by their smallest.
    std::vector<std::vector<int>> components();
    int count() const { return int(mParent.size()); }

private:
    std::vector<int> mParent;
    std::vector<int> mSize;
};
