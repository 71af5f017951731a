#include "core/object/container/SimpleLinkedList.h"

#include "core/object/container/ContainerObjMgr.h"

#include "kivSys/Assert.h"

SimpleLinkedList::SimpleLinkedList(Predicate predicate) : m_predicate(predicate), m_iterator(nullptr), m_count(0)
{
    Relink();
}

SimpleLinkedList::~SimpleLinkedList()
{
    Clear();
}

void SimpleLinkedList::Relink()
{
    m_head.m_prevNode = nullptr;
    m_head.m_nextNode = &m_tail;
    m_tail.m_prevNode = &m_head;
    m_tail.m_nextNode = nullptr;
    m_tail.m_data = nullptr;
    m_iterator = nullptr;
}

SimpleLinkedListNode* SimpleLinkedList::NewNode(void* data)
{
    ObjBase* obj = ContainerObjMgr::GetInstance()->Create(ContainerObjMgr::kObjSimpleLinkedListNode, "list node");
    SimpleLinkedListNode* node = static_cast<SimpleLinkedListNode*>(obj);
    if (node)
        node->m_data = data;
    return node;
}

void SimpleLinkedList::InsertBetween(SimpleLinkedListNode* previous, SimpleLinkedListNode* next,
                                     SimpleLinkedListNode* node)
{
    node->m_prevNode = previous;
    node->m_nextNode = next;
    previous->m_nextNode = node;
    next->m_prevNode = node;
    ++m_count;
}

SimpleLinkedListNode* SimpleLinkedList::PushBack(void* data)
{
    SimpleLinkedListNode* node = NewNode(data);
    if (node)
        InsertBetween(m_tail.m_prevNode, &m_tail, node);
    return node;
}

SimpleLinkedListNode* SimpleLinkedList::PushFront(void* data)
{
    SimpleLinkedListNode* node = NewNode(data);
    if (node)
        InsertBetween(&m_head, m_head.m_nextNode, node);
    return node;
}

void SimpleLinkedList::InsertSorted(void* data)
{
    if (!m_predicate || m_count == 0)
    {
        PushBack(data);
        return;
    }
    for (SimpleLinkedListNode* n = m_head.m_nextNode; n != &m_tail; n = n->m_nextNode)
    {
        if (m_predicate(data, n->m_data))
        {
            if (SimpleLinkedListNode* node = NewNode(data))
                InsertBetween(n->m_prevNode, n, node);
            return;
        }
    }
    PushBack(data);
}

void SimpleLinkedList::Unlink(SimpleLinkedListNode* node)
{
    node->m_prevNode->m_nextNode = node->m_nextNode;
    node->m_nextNode->m_prevNode = node->m_prevNode;
    if (m_iterator == node)
        m_iterator = node->m_prevNode;
    --m_count;
    ContainerObjMgr::GetInstance()->DestroyObj(node);
}

void* SimpleLinkedList::PopBack()
{
    if (m_count == 0)
        return nullptr;
    SimpleLinkedListNode* last = m_tail.m_prevNode;
    void* data = last->m_data;
    Unlink(last);
    return data;
}

void SimpleLinkedList::Remove(void* data)
{
    KIV_ASSERT_MSG(data, "obj");
    if (SimpleLinkedListNode* node = Find(data))
        Unlink(node);
}

void SimpleLinkedList::RemoveAll(void* data)
{
    SimpleLinkedListNode* n = m_head.m_nextNode;
    while (n != &m_tail && m_count > 0)
    {
        SimpleLinkedListNode* next = n->m_nextNode;
        if (n->m_data == data)
            Unlink(n);
        n = next;
    }
}

SimpleLinkedListNode* SimpleLinkedList::MarkRemoved(void* data)
{
    KIV_ASSERT_MSG(data, "obj");
    SimpleLinkedListNode* node = Find(data);
    if (!node)
        return &m_tail;
    node->m_data = reinterpret_cast<void*>(~uintptr_t(0));
    return node;
}

SimpleLinkedListNode* SimpleLinkedList::Find(void* data)
{
    for (SimpleLinkedListNode* n = m_head.m_nextNode; n != &m_tail; n = n->m_nextNode)
        if (n->m_data == data)
            return n;
    return nullptr;
}

void* SimpleLinkedList::GetFirst()
{
    m_iterator = m_head.m_nextNode;
    return m_iterator->m_data;
}

void* SimpleLinkedList::GetNext()
{
    if (!m_iterator || m_iterator == &m_tail)
        return nullptr;
    m_iterator = m_iterator->m_nextNode;
    return m_iterator->m_data;
}

void SimpleLinkedList::Clear()
{
    if (m_count > 0)
    {
        ContainerObjMgr* mgr = ContainerObjMgr::GetInstance();
        SimpleLinkedListNode* n = m_head.m_nextNode;
        while (n && n != &m_tail)
        {
            SimpleLinkedListNode* next = n->m_nextNode;
            mgr->DestroyObj(n);
            n = next;
        }
    }
    m_count = 0;
    Relink();
}

void SimpleLinkedList::DestroyAllData(SystemObjMgr* objMgr)
{
    for (SimpleLinkedListNode* n = m_head.m_nextNode; n != &m_tail; n = n->m_nextNode)
        if (objMgr && n->m_data)
            objMgr->DestroyObj(static_cast<ObjBase*>(n->m_data));
    Clear();
}
