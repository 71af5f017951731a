// Message queues: nodes from one fixed pool of 16-byte blocks.
#include "kivWorld/MessageQueue.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/FixedAllocator.h"

namespace kiv
{
namespace
{
static_assert(sizeof(MessageNode) == 16, "queue nodes are 16-byte pool blocks");

uint32 s_nodesInUse = 0;

FixedAllocator& NodePool()
{
    static FixedAllocator s_pool(sizeof(MessageNode), 64, 64, 0, Alloc::AddMemTag("kivWorld/MessageQueue"));
    return s_pool;
}

void FreeNode(MessageNode* node)
{
    NodePool().Free(node);
    --s_nodesInUse;
}
} // namespace

MessageNode* MessageQueue::NewNode(const QueuedMessage* message)
{
    MessageNode* node = static_cast<MessageNode*>(NodePool().Alloc(sizeof(MessageNode), 0));
    if (!node)
        return nullptr;
    ++s_nodesInUse;
    node->prev = node->next = nullptr;
    node->id = message ? message->id : 0;
    node->data = message ? message->data : 0;
    return node;
}

void MessageQueue::Init(MessageQueue* queue)
{
    KIV_ASSERT_MSG(queue, "In");
    if (!queue)
        return;
    queue->head = NewNode(nullptr);
    queue->tail = NewNode(nullptr);
    if (queue->head && queue->tail)
    {
        queue->head->next = queue->tail;
        queue->tail->prev = queue->head;
    }
}

void MessageQueue::Destroy(MessageQueue* queue)
{
    if (!queue || !queue->head)
        return;
    MessageNode* n = queue->head;
    while (n)
    {
        MessageNode* next = n->next;
        FreeNode(n);
        n = next;
    }
    queue->head = queue->tail = nullptr;
}

void MessageQueue::Enqueue(MessageQueue* queue, uint32 id, uint32 data, uint32 flags)
{
    KIV_ASSERT_MSG(queue, "In");
    if (!queue || !queue->head || !queue->tail)
        return;
    if (flags & kUniqueId)
        for (MessageNode* n = queue->head->next; n != queue->tail; n = n->next)
            if (n->id == id && (!(flags & kUniqueData) || n->data == data))
                return;
    const QueuedMessage message = {id, data};
    MessageNode* node = NewNode(&message);
    if (!node)
        return;
    node->prev = queue->tail->prev;
    node->next = queue->tail;
    queue->tail->prev->next = node;
    queue->tail->prev = node;
}

QueuedMessage* MessageQueue::Dequeue(MessageQueue* queue)
{
    KIV_ASSERT_MSG(queue, "In");
    if (!queue || !queue->head || IsEmpty(queue))
        return nullptr;
    MessageNode* first = queue->head->next;
    queue->head->id = first->id;
    queue->head->data = first->data;
    queue->head->next = first->next;
    first->next->prev = queue->head;
    FreeNode(first);
    return reinterpret_cast<QueuedMessage*>(&queue->head->id);
}

bool MessageQueue::IsEmpty(const MessageQueue* queue)
{
    return !queue || !queue->head || queue->head->next == queue->tail;
}

uint32 MessageQueue::GetPoolNodesInUse()
{
    return s_nodesInUse;
}
} // namespace kiv
