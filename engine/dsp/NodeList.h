// An intrusive singly linked list whose nodes begin with their next pointer.
#pragma once

struct NodeListNode
{
    NodeListNode* next;
};

struct NodeList
{
    NodeListNode* head;
    NodeListNode* tail;
};

// Empties the list (head and tail null); the nodes are not touched.
void NodeListInit(NodeList* list);
// Appends node after the tail (its next becomes null); null node does nothing.
void NodeListAppend(NodeList* list, NodeListNode* node);
// Puts newNode in oldNode's place at its first occurrence (newNode takes oldNode's successor, oldNode's
// link is cleared, head and tail follow; a node replaced by itself stays as it is); returns false and
// changes nothing when oldNode is absent.
bool NodeListReplace(NodeList* list, NodeListNode* oldNode, NodeListNode* newNode);
