/*
 * Checks a singly linked list whose nodes carry their own links, and an iterator over an array of
 * pointers. The replace tests compare the nodes reached from the head with an expected order, and
 * check the tail separately because the walk never reads it.
 */
#include "engine/dsp/NodeList.h"
#include "engine/dsp/PtrArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Ends only at a null next, so a list left with a cycle would keep it looping.
std::vector<NodeListNode*> walk(const NodeList& list)
{
    std::vector<NodeListNode*> nodes;
    for (NodeListNode* n = list.head; n != nullptr; n = n->next)
        nodes.push_back(n);
    return nodes;
}
} // namespace

TEST(NodeList, ReplaceKeepsOrderAndFixesHeadAndTail)
{
    // Replacing the first, the middle and the last of three nodes, and an absent one.
    for (int replaced = 0; replaced < 4; ++replaced)
    {
        NodeListNode nodes[3];
        NodeListNode fresh{&nodes[0]}; // a stale link that must be overwritten
        NodeList list;
        NodeListInit(&list);
        for (NodeListNode& n : nodes)
            NodeListAppend(&list, &n);
        std::vector<NodeListNode*> expected = {&nodes[0], &nodes[1], &nodes[2]};
        NodeListNode absent{nullptr};
        // Pass 3 picks the node that was never appended: the call must return false and leave
        // order and tail as they were.
        NodeListNode* old = replaced < 3 ? &nodes[replaced] : &absent;
        const bool found = NodeListReplace(&list, old, &fresh);
        EXPECT_EQ(found, replaced < 3);
        if (found)
        {
            // With replaced = 2 this gives nodes 0, 1 and fresh, so the tail must move to fresh.
            expected[replaced] = &fresh;
            EXPECT_EQ(old->next, nullptr);
        }
        EXPECT_EQ(walk(list), expected);
        EXPECT_EQ(list.tail, expected.back());
    }
}

TEST(NodeList, ReplacingANodeByItselfKeepsTheList)
{
    NodeListNode nodes[3];
    NodeList list;
    NodeListInit(&list);
    for (NodeListNode& n : nodes)
        NodeListAppend(&list, &n);
    // Old and new are one node here, so clearing the old link after relinking would cut off
    // nodes[2].
    EXPECT_TRUE(NodeListReplace(&list, &nodes[1], &nodes[1]));
    EXPECT_EQ(walk(list), (std::vector<NodeListNode*>{&nodes[0], &nodes[1], &nodes[2]}));
    EXPECT_EQ(list.tail, &nodes[2]);
}

TEST(NodeList, AppendToEmptyListSetsHeadAndTail)
{
    NodeList list;
    NodeListInit(&list);
    EXPECT_EQ(list.head, nullptr);
    // Linked to itself at first, so the null check on next passes only if the append overwrites
    // the link.
    NodeListNode node{&node};
    NodeListAppend(&list, &node);
    EXPECT_EQ(list.head, &node);
    EXPECT_EQ(list.tail, &node);
    EXPECT_EQ(node.next, nullptr);
}

TEST(PtrArray, IteratorYieldsEachItemThenNull)
{
    int a = 1, b = 2;
    void* items[2] = {&a, &b};
    PtrArray array{items, 2, 2};
    PtrArrayIter iter;
    PtrArrayIterInit(&iter, &array);
    EXPECT_EQ(PtrArrayIterNext(&iter), &a);
    EXPECT_EQ(PtrArrayIterNext(&iter), &b);
    EXPECT_EQ(PtrArrayIterNext(&iter), nullptr);
    PtrArrayClear(&array);
    EXPECT_EQ(PtrArrayCount(&array), 0);
    PtrArrayIterReset(&iter);
    EXPECT_EQ(PtrArrayIterNext(&iter), nullptr); // no array
}
