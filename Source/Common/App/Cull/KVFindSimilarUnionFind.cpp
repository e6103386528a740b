/*
 * Groups indices into disjoint sets by parent links, where a root is its own parent and stands for
 * its set.
 */
#include "KVFindSimilarUnionFind.h"

#include <cstddef>
#include <numeric>
#include <utility>

KVFindSimilarUnionFind::KVFindSimilarUnionFind(int inCount) : mParent(size_t(inCount)), mSize(size_t(inCount), 1)
{
    std::iota(mParent.begin(), mParent.end(), 0);
}

int KVFindSimilarUnionFind::find(int inIndex)
{
    while (mParent[size_t(inIndex)] != inIndex) {
        // Each step skips a link: with 3→2→1→0, find(3) points 3 at 1, moves to 1 and returns 0.
        mParent[size_t(inIndex)] = mParent[size_t(mParent[size_t(inIndex)])];
        inIndex = mParent[size_t(inIndex)];
    }
    return inIndex;
}

bool KVFindSimilarUnionFind::unite(int inA, int inB)
{
    int a = find(inA);
    int b = find(inB);
    if (a == b)
        return false;
    if (mSize[size_t(a)] < mSize[size_t(b)])
        std::swap(a, b);
    // Sizes are current only at roots; the size of b is no longer read once b has a parent.
    mParent[size_t(b)] = a;
    mSize[size_t(a)] += mSize[size_t(b)];
    return true;
}

void KVFindSimilarUnionFind::merge(KVFindSimilarUnionFind& ioOther)
{
    // Needs at least as many elements here as in ioOther.
    for (int i = 0; i < ioOther.count(); ++i) {
        const int root = ioOther.find(i);
        if (root != i)
            unite(i, root);
    }
}

std::vector<std::vector<int>> KVFindSimilarUnionFind::components()
{
    std::vector<int> slot(mParent.size(), -1);
    std::vector<std::vector<int>> sets;
    for (int i = 0; i < count(); ++i) {
        const int root = find(i);
        if (mSize[size_t(root)] < 2)
            continue;
        // Ascending i opens sets by smallest member: pairs 1-3 and 0-4 give {0,4}, {1,3}.
        if (slot[size_t(root)] < 0) {
            slot[size_t(root)] = int(sets.size());
            sets.emplace_back();
        }
        sets[size_t(slot[size_t(root)])].push_back(i);
    }
    return sets;
}
