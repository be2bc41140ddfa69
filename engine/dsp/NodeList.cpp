/*
 * Keeps a chain of caller-owned nodes with direct access to both ends, so appending needs no walk
 * while replacing searches from the head. Head and tail are both null in an empty list, which is
 * why appending can test the tail alone.
 */
#include "engine/dsp/NodeList.h"

void NodeListInit(NodeList* list)
{
    list->head = nullptr;
    list->tail = nullptr;
}

void NodeListAppend(NodeList* list, NodeListNode* node)
{
    if (node == nullptr)
        return;
    node->next = nullptr;
    if (list->tail != nullptr)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
}

bool NodeListReplace(NodeList* list, NodeListNode* oldNode, NodeListNode* newNode)
{
    if (oldNode == nullptr || newNode == nullptr)
        return false;
    NodeListNode* previous = nullptr;
    for (NodeListNode* node = list->head; node != nullptr; previous = node, node = node->next)
    {
        if (node != oldNode)
            continue;
        if (newNode == oldNode)
            return true; // in its own place already: clearing its link would cut the list
        // The successor must be taken over before the old node's link is cleared below, or the
        // rest of the list would be lost.
        newNode->next = oldNode->next;
        if (previous != nullptr)
            previous->next = newNode;
        else
            list->head = newNode;
        if (list->tail == oldNode)
            list->tail = newNode;
        oldNode->next = nullptr;
        return true;
    }
    return false;
}
