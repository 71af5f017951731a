#pragma once
// kiv::MessageQueue: queued messages ({id, data word}) in doubly linked
// 16-byte nodes from one fixed pool, between a head and a tail sentinel.
// Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
struct MessageNode
{
    MessageNode* prev;
    MessageNode* next;
    uint32 id;
    uint32 data;
};

struct QueuedMessage
{
    uint32 id;
    uint32 data;
};

class MessageQueue
{
public:
    enum : uint32
    {
        kUniqueId = 0x100,   // add only when no queued message has the id
        kUniqueData = 0x200, // ... and, with kUniqueId, the same data word
    };

    MessageNode* head;
    MessageNode* tail;

    // Sentinels taken from the pool; Destroy frees every node.
    static void Init(MessageQueue* queue);
    static void Destroy(MessageQueue* queue);
    static MessageNode* NewNode(const QueuedMessage* message);
    static void Enqueue(MessageQueue* queue, uint32 id, uint32 data, uint32 flags);
    // The first message, copied into the head sentinel (valid until the next
    // Dequeue), or null when the queue is empty.
    static QueuedMessage* Dequeue(MessageQueue* queue);
    static bool IsEmpty(const MessageQueue* queue);
    static uint32 GetPoolNodesInUse();
};
} // namespace kiv
