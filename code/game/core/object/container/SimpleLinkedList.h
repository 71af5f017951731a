#pragma once
// SimpleLinkedList: a doubly linked list of untyped pointers whose nodes are
// pooled records of ContainerObjMgr. The head and tail sentinels are embedded;
// the tail's data is null, which ends every data walk (so null cannot be
// stored meaningfully). An optional predicate orders InsertSorted.
//
// Main thread only.

#include "core/object/ObjBase.h"

class SystemObjMgr;

class SimpleLinkedListNode final : public ObjBase
{
public:
    SimpleLinkedListNode() : m_data(nullptr), m_nextNode(nullptr), m_prevNode(nullptr) {}
    void* m_data;
    SimpleLinkedListNode* m_nextNode;
    SimpleLinkedListNode* m_prevNode;
};

class SimpleLinkedList
{
public:
    // (new data, element data) -> true when the new data goes before the element.
    typedef bool (*Predicate)(void* newData, void* elementData);

    explicit SimpleLinkedList(Predicate predicate = nullptr);
    // Clear().
    ~SimpleLinkedList();
    SimpleLinkedList(const SimpleLinkedList&) = delete;
    SimpleLinkedList& operator=(const SimpleLinkedList&) = delete;

    // Add one node holding `data`; null when no node could be made.
    SimpleLinkedListNode* PushBack(void* data);
    SimpleLinkedListNode* PushFront(void* data);
    // Before the first element for which the predicate holds, else at the end;
    // without a predicate, or on an empty list, at the end.
    void InsertSorted(void* data);
    // Links a node between two neighbours and counts it.
    void InsertBetween(SimpleLinkedListNode* previous, SimpleLinkedListNode* next, SimpleLinkedListNode* node);
    // Removes the last node and returns its data; null on an empty list.
    void* PopBack();
    // Removes the first node holding `data`.
    void Remove(void* data);
    // Removes every node holding `data`.
    void RemoveAll(void* data);
    // Sets the data of the first node holding `data` to -1 without unlinking
    // it; returns that node, or the tail sentinel when there is none.
    SimpleLinkedListNode* MarkRemoved(void* data);
    // The first node holding `data`, or null.
    SimpleLinkedListNode* Find(void* data);

    // Walk by the list's iterator; null at the end.
    void* GetFirst();
    void* GetNext();

    // Destroys every node; the list is empty afterwards.
    void Clear();
    // Requests the destruction of every element's data (ObjBase records of
    // `objMgr`), then Clear().
    void DestroyAllData(SystemObjMgr* objMgr);

    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    SimpleLinkedListNode* GetHeadNode() { return &m_head; }
    SimpleLinkedListNode* GetTailNode() { return &m_tail; }

private:
    SimpleLinkedListNode* NewNode(void* data);
    void Unlink(SimpleLinkedListNode* node);
    void Relink();

    SimpleLinkedListNode m_head;
    SimpleLinkedListNode m_tail;
    Predicate m_predicate;
    SimpleLinkedListNode* m_iterator;
    kiv::int32 m_count;
};
