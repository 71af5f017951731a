#include "kivScript/GCObject.h"

#include "GarbageCollectorImpl.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
typedef GarbageCollector::Node Node;

// The node of a collected object, or null when it has none (no collector).
Node* NodeOf(uint32 index)
{
    if (index == 0 || !GarbageCollector::s_nodes)
        return nullptr;
    return &GarbageCollector::s_nodes[index];
}

void SetNodeFlag(uint32 index, uint32 flag, bool on)
{
    Node* node = NodeOf(index);
    KIV_ASSERT_MSG(node && node->IsAllocated(), "GarbageCollector::s_nodes[m_data.node].m_type.allocated");
    if (!node || !node->IsAllocated())
        return;
    if (on)
        node->m_flags |= flag;
    else
        node->m_flags &= ~flag;
}
} // namespace

GCObject::GCObject()
{
    m_data.mark = 0;
    m_data.node = 0;
    GarbageCollector* collector = GarbageCollectorPtr();
    KIV_ASSERT_MSG(collector, "GarbageCollectorPtr()");
    if (collector)
        collector->AllocateNode(this, true);
}

GCObject::GCObject(const GCObject* host)
{
    m_data.mark = 0;
    m_data.node = 0;
    KIV_ASSERT(host);
    GarbageCollector* collector = GarbageCollectorPtr();
    KIV_ASSERT_MSG(collector, "GarbageCollectorPtr()");
    if (collector)
        collector->AllocateNode(this, host ? host->m_data.mark != 0 : false);
}

GCObject::~GCObject()
{
    KIV_ASSERT(m_data.mark == 0);
}

void GCObject::operator delete(void* p)
{
    if (p)
        Alloc::GetDefaultAllocator()->Free(p);
}

void GCObject::Mark(GCObject* object)
{
    if (!object || object->m_data.mark)
        return;
    KIV_ASSERT(GarbageCollector::s_phase == GarbageCollector::MARK);
    // Marking outside the mark phase would leave marks that no sweep clears.
    if (GarbageCollector::s_phase != GarbageCollector::MARK)
        return;
    Node* node = NodeOf(object->m_data.node);
    if (!node)
        return;
    node->m_flags |= Node::kMark;
    object->m_data.mark = 1;
    GetCollectorImpl()->PushMark(object->m_data.node);
}

void GCObject::WriteBarrier(GCObject* stored)
{
    if (stored && GarbageCollector::s_phase == GarbageCollector::MARK)
        Mark(stored);
}

void GCObject::AddRoot()
{
    Node* node = NodeOf(m_data.node);
    if (!node)
        return;
    KIV_ASSERT_MSG(node->GetRootCount() < GarbageCollector::kMaxCount, "node.m_alloc.rootCount < 0x1FFF");
    if (node->GetRootCount() < GarbageCollector::kMaxCount)
        node->m_flags += 1u << Node::kRootShift;
}

void GCObject::RemoveRoot()
{
    Node* node = NodeOf(m_data.node);
    if (!node)
        return;
    KIV_ASSERT_MSG(node->GetRootCount() > 0, "node.m_alloc.rootCount > 0");
    if (node->GetRootCount() == 0)
        return;
    node->m_flags -= 1u << Node::kRootShift;
    if (node->GetRootCount() == 0 && GarbageCollector::s_phase != GarbageCollector::IDLE)
        GarbageCollector::s_rootRemoved = true;
}

void GCObject::SetHasChildren(bool on)
{
    SetNodeFlag(m_data.node, Node::kHasChildren, on);
}

void GCObject::SetNeedsFinalize(bool on)
{
    SetNodeFlag(m_data.node, Node::kNeedsFinalize, on);
}

GCHandle::GCHandle(GCObject* object) : m_node(object ? object->m_data.node : 0)
{
    AddRef();
}

GCHandle::GCHandle(const GCHandle& other) : m_node(other.m_node)
{
    AddRef();
}

GCHandle& GCHandle::operator=(const GCHandle& other)
{
    if (m_node != other.m_node)
    {
        Release();
        m_node = other.m_node;
        AddRef();
    }
    return *this;
}

void GCHandle::AddRef()
{
    Node* node = NodeOf(m_node);
    if (!node)
    {
        m_node = 0;
        return;
    }
    KIV_ASSERT_MSG(node->GetHandleCount() < GarbageCollector::kMaxCount, "node.m_alloc.handleCount < 0x1FFF");
    if (node->GetHandleCount() < GarbageCollector::kMaxCount)
        node->m_flags += 1u << Node::kHandleShift;
    else
        m_node = 0;
}

void GCHandle::Release()
{
    Node* node = NodeOf(m_node);
    m_node = 0;
    if (!node)
        return;
    KIV_ASSERT_MSG(node->GetHandleCount() > 0, "node.m_alloc.handleCount > 0");
    if (node->GetHandleCount() > 0)
        node->m_flags -= 1u << Node::kHandleShift;
}

GCObject* GCHandle::Get() const
{
    Node* node = NodeOf(m_node);
    if (!node || !node->IsAllocated() || (node->m_flags & Node::kGarbage) != 0)
        return nullptr;
    return node->m_object;
}
} // namespace kiv
