#pragma once
// kiv::GarbageCollector: the incremental mark-and-sweep collector of script
// objects, executions, dynamic arrays and maps (kiv::GCObject).
//
// One node (three words) per collected object in a table that starts with
// 7,168 nodes (node 0 is never used), grows by 1,024 and never shrinks. Free
// nodes form one list sorted by index (an allocation takes the lowest), and
// every free node knows a later index up to which the nodes are free too, so
// scans jump over free runs.
//
// A collection: mark (objects reached from roots, through MarkChildren) ->
// finalisation scan (unmarked objects are flagged garbage and finalised) ->
// sweep (garbage deleted, marks cleared) -> idle. Each frame the collector does
// a bounded amount of work (UpdateFrame). A unit of work is one marked node
// whose children were visited, one unreachable node found by the finalisation
// scan, or one table position visited by the sweep. Objects made while a
// collection runs get the colour that keeps them alive for it; a mark-stack
// overflow (512 entries) restarts marking from every marked node instead.
//
// Main thread only; no locks.

#include "kivSys/Types.h"

namespace kiv
{
class GCObject;

class GarbageCollector
{
public:
    enum Phase
    {
        IDLE = 0,
        MARK = 1,
        SWEEP = 2,
    };
    enum : uint32
    {
        MARK_STACK_SIZE = 512,
        kInitialNodeCount = 7168,
        kNodeGrowth = 1024,
        kMaxCount = 0x1FFF, // root and handle counts stay below this
    };

    // One node of the table.
    struct Node
    {
        enum : uint32
        {
            kAllocated = 1u << 0,
            kGarbage = 1u << 1,
            kHandleShift = 2,
            kHandleMask = 0x3FFFu << 2,
            kMark = 1u << 16,
            kHasChildren = 1u << 17,
            kNeedsFinalize = 1u << 18,
            kRootShift = 19,
            kRootMask = 0x1FFFu << 19,
        };
        // Allocated: the flags above. Free: bit 0 clear, bits 1-31 the next free
        // index (0 ends the list).
        uint32 m_flags;
        union
        {
            GCObject* m_object; // allocated: the object, null once deleted
            uint32 m_skip;      // free: nodes up to this index (excluded) are free
        };
        uint32 m_serial; // allocation serial number (allocated nodes)

        bool IsAllocated() const { return (m_flags & kAllocated) != 0; }
        uint32 GetHandleCount() const { return (m_flags & kHandleMask) >> kHandleShift; }
        uint32 GetRootCount() const { return (m_flags & kRootMask) >> kRootShift; }
        uint32 GetNextFree() const { return m_flags >> 1; }
    };
    static_assert(sizeof(Node) == 12, "nodes are three words");

    // Creates the collector (asserts "s_instance == 0"). Called at game start-up
    // before any collected object exists.
    static void Init();
    // Closes and deletes the collector (asserts "s_instance != 0"); when Close
    // fails (objects still referenced) the collector stays.
    static void Shutdown();

    // Collects completely, and again while objects are allocated meanwhile.
    virtual void Collect() = 0;
    // Repeats Collect while objects remain and their number changed.
    virtual void CollectUntilStable() = 0;
    // Starts a collection when idle; otherwise nothing.
    virtual void StartCollection() = 0;
    // Does up to `units` units of work of the current collection (none when
    // idle); may finish marking and go on sweeping in one call.
    virtual void Step(uint32 units) = 0;
    // Deletes `object` now (finalising it first when it asks for that).
    virtual void DestroyObject(GCObject* object) = 0;
    // Allocated nodes (including nodes kept only by handles).
    virtual uint32 NumObjects() const = 0;
    // Logs every allocated node.
    virtual void DumpNodes() const = 0;
    virtual ~GarbageCollector() {}
    // Collects; true and the table freed when no object remains, else false
    // (with the error and a node dump logged).
    virtual bool Close() = 0;
    // Gives `object` a node; `mark` is the colour taken during marking.
    virtual void AllocateNode(GCObject* object, bool mark) = 0;

    // The per-frame work after the script manager's update: a full collection
    // when asked for, else start a collection (when idle) and step
    // max(100, NumObjects() / 16) units.
    void UpdateFrame(bool fullCollection);
    static uint32 GetFrameUnits(uint32 numObjects) { return numObjects / 16 > 100 ? numObjects / 16 : 100; }

    // Node table size (inspection).
    virtual uint32 GetNodeCount() const = 0;
    // Checks the free list and the run indexes; false (logged) when broken.
    virtual bool CheckFreeList() const = 0;

    static GarbageCollector* s_instance;
    static Node* s_nodes;
    static Phase s_phase;
    static uint32 s_markStackTop; // grows downwards; MARK_STACK_SIZE = empty
    static bool s_markStackOverflowed;
    static bool s_rootRemoved;
    static uint32 s_serial;      // allocation serial counter
    static uint32 s_breakSerial; // an allocation with this serial stops in the debugger
};

inline GarbageCollector* GarbageCollectorPtr()
{
    return GarbageCollector::s_instance;
}
} // namespace kiv
