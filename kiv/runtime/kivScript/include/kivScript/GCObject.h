#pragma once
// kiv::GCObject: the base of every garbage-collected object (script objects,
// executions, dynamic arrays, maps), with the two ways native code holds one:
//
//   kiv::GCRoot<T>  keeps its object alive (a root reference);
//   kiv::GCHandle   keeps only the object's node, and tells whether the object
//                   has been deleted (a weak handle).
//
// Collected objects are allocated with KIV_NEW (the engine's default
// allocator) while the collector exists (kivScript/GarbageCollector.h); the
// collector deletes them through their virtual destructor. Nobody else deletes
// them, except through GarbageCollector::DestroyObject. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
class GCObject
{
public:
    // Registers the object with the collector (asserts "GarbageCollectorPtr()").
    // An object made during marking is marked, so it survives that collection.
    GCObject();
    // As above, but made during marking the object takes the mark of `host`
    // (asserts "host"): an object made by an unmarked host is collected unless
    // something marks it.
    explicit GCObject(const GCObject* host);
    // Asserts "m_data.mark == 0".
    virtual ~GCObject();
    // Marks every collected object this one references (through Mark).
    virtual void MarkChildren() {}
    // Called once when the object was found unreachable, before it is deleted.
    virtual void Finalize() {}
    // Name shown by the collector's node dump.
    virtual const char* GetTypeName() const { return "EmptySymbol"; }

    // Marks `object` and queues it for MarkChildren: nothing for null or an
    // already marked object; asserts the collector is in its mark phase.
    static void Mark(GCObject* object);
    // The write barrier: every store of an object pointer into a script value
    // passes through here; during marking the stored object is marked at once.
    static void WriteBarrier(GCObject* stored);

    // Root count + 1 / - 1 (counts stay below 0x1FFF, asserted).
    void AddRoot();
    void RemoveRoot();
    // Node flags: whether MarkChildren / Finalize are to be called. Set right
    // after construction by classes that need them.
    void SetHasChildren(bool on);
    void SetNeedsFinalize(bool on);

    uint32 GetNode() const { return m_data.node; }
    bool IsMarked() const { return m_data.mark != 0; }

    // Frees memory taken with KIV_NEW (the default allocator).
    static void operator delete(void* p);

    struct Data
    {
        uint32 mark : 1;  // copy of the node's mark bit
        uint32 node : 31; // index of the object's node (0: none)
    };
    Data m_data;

private:
    GCObject(const GCObject&) = delete;
    GCObject& operator=(const GCObject&) = delete;
};
static_assert(sizeof(GCObject) == 8, "virtual table, then the node word");

// A root reference: keeps its object alive while it holds it. Made during
// marking, it marks the object first.
template <class T = GCObject>
class GCRoot
{
public:
    GCRoot() : m_object(nullptr) {}
    explicit GCRoot(T* object) : m_object(nullptr) { Set(object); }
    GCRoot(const GCRoot& other) : m_object(nullptr) { Set(other.m_object); }
    GCRoot& operator=(const GCRoot& other)
    {
        Set(other.m_object);
        return *this;
    }
    ~GCRoot() { Set(nullptr); }

    void Set(T* object)
    {
        if (object == m_object)
            return;
        if (object)
        {
            GCObject::WriteBarrier(object);
            object->AddRoot();
        }
        T* old = m_object;
        m_object = object;
        if (old)
            old->RemoveRoot();
    }
    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }

private:
    T* m_object;
};

// A weak handle: a node index (0 = none). It keeps the node, not the object:
// once the collector deletes the object, Get answers null.
class GCHandle
{
public:
    GCHandle() : m_node(0) {}
    explicit GCHandle(GCObject* object);
    GCHandle(const GCHandle& other);
    GCHandle& operator=(const GCHandle& other);
    ~GCHandle() { Release(); }

    // The object, or null when none was given or it has been deleted.
    GCObject* Get() const;
    uint32 GetNode() const { return m_node; }
    // Drops the handle (handle count - 1, asserted above 0).
    void Release();

private:
    void AddRef();

    uint32 m_node;
};
} // namespace kiv
