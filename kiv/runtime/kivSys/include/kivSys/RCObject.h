#pragma once
// Reference-counted objects and weak handles.
//
// kiv::RCObject carries an intrusive 16-bit reference count and, on demand, a
// 16-bit handle: an index into the process-wide handle table kiv::HandleData.
// Strong references (kiv::RCPtr) keep an object alive; weak references
// (kiv::RCObjectHandle) point at the object's handle-table entry, which
// outlives the object and then resolves to null.
//
// The table has 8192 entries (indices 1..8191; 0 means "no handle"), is made
// the first time anyone needs it and checked and freed at exit by
// HandleData::Shutdown. It never grows: when it is full, CreateHandle fails
// (an assertion, and a null entry in every build) and the object simply has no
// weak handles.
//
// Counts are plain integers: code sharing these objects or handles between
// threads must serialise them itself.

#include "kivSys/Assert.h"

namespace kiv
{
class RCObject;

// One entry of the handle table (8 bytes).
class HandleData
{
public:
    static constexpr uint32 kDefaultCount = 8192;

    // Creates the table with `count` entries (asserts when it exists). False
    // (and an assertion) when it could not be allocated.
    static bool Init(uint32 count);
    static bool IsInitialized() { return s_handles != nullptr; }
    // A free index bound to `object`; creates the default table first when
    // needed. 0 (and an assertion) when the table is exhausted or missing.
    static uint16 Allocate(RCObject* object);
    // At exit: asserts that no entry is still referenced, frees the table.
    static void Shutdown();
    // Entries in use: the table size minus the free entries (entry 0 counts
    // as used, so a fresh table reports 1). 0 without a table.
    static uint32 GetHandleCount();
    static HandleData* GetEntry(uint16 index) { return s_handles ? &s_handles[index] : nullptr; }

    RCObject* GetObject() const { return m_object; }
    int32 GetRefCount() const { return m_refCount; }
    void AddRef() { ++m_refCount; }
    // Drops one reference; at 0 the entry returns to the front of the free list.
    void Release();

private:
    union
    {
        RCObject* m_object;  // while in use (null once the object is gone)
        HandleData* m_nextFree; // while free
    };
    int32 m_refCount; // the live object's one, plus one per weak handle

    static HandleData* s_handles;
    static HandleData* s_free;
    static uint32 s_count;
    friend class RCObject;
};
static_assert(sizeof(HandleData) == 8, "handle table entries are 8 bytes");

class RCObject
{
public:
    RCObject() : m_refCount(0), m_handle(0) {}
    // Asserts the count is 0; releases the handle entry (weak handles now
    // resolve to null).
    virtual ~RCObject();
    // Deletes the object; called when the count reaches 0.
    virtual void Destroy();

    void AddRef();
    // Asserts the count is not 0; calls Destroy when it reaches 0.
    void Release();
    uint16 GetRefCount() const { return m_refCount; }
    uint16 GetHandle() const { return m_handle; }

    // Takes a handle entry (asserts there is none yet) and returns it; null
    // when the table is exhausted.
    HandleData* CreateHandle();
    // The object's handle entry, created on first use; null when the table is
    // exhausted.
    HandleData* GetHandleEntry();

    // Objects are freed through the default allocator (the engine's heap).
    static void operator delete(void* p);

private:
    RCObject(const RCObject&) = delete;
    RCObject& operator=(const RCObject&) = delete;
    void ReleaseHandle();

    uint16 m_refCount;
    uint16 m_handle;
};
static_assert(sizeof(RCObject) == 8, "virtual table, then the 16-bit count and handle");

// A strong reference: keeps the object alive.
template <class T = RCObject>
class RCPtr
{
public:
    RCPtr() : m_object(nullptr) {}
    RCPtr(T* object) : m_object(nullptr) { Assign(object); }
    RCPtr(const RCPtr& other) : m_object(nullptr) { Assign(other.m_object); }
    ~RCPtr() { Reset(); }
    RCPtr& operator=(const RCPtr& other)
    {
        Assign(other.m_object);
        return *this;
    }
    RCPtr& operator=(T* object)
    {
        Assign(object);
        return *this;
    }

    // Adds a reference to the new object before releasing the old one, so
    // self-assignment is safe.
    void Assign(T* object)
    {
        if (object)
            object->AddRef();
        T* old = m_object;
        m_object = object;
        if (old)
            old->Release();
    }
    // Clears the pointer, then releases the old object; a release that stores
    // a new object here fails "m_object == 0".
    void Reset()
    {
        T* old = m_object;
        m_object = nullptr;
        if (old)
            old->Release();
        KIV_ASSERT(m_object == 0);
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object;
};

// A weak reference: resolves to the object while it lives, to null after.
class RCObjectHandle
{
public:
    // Empty; makes the handle table when it does not exist yet.
    RCObjectHandle();
    // Refers to object's entry (created on demand); empty for null.
    explicit RCObjectHandle(RCObject* object);
    RCObjectHandle(const RCObjectHandle& other);
    ~RCObjectHandle() { Release(); }
    RCObjectHandle& operator=(const RCObjectHandle& other)
    {
        Assign(other);
        return *this;
    }

    // Releases the current entry and refers to the other's.
    void Assign(const RCObjectHandle& other);
    void Assign(RCObject* object);
    void Release();
    // The object, or null once it is gone. Asserts "m_handle" when empty.
    RCObject* Get() const;
    bool IsEmpty() const { return m_handle == nullptr; }

private:
    void Take(HandleData* entry);

    HandleData* m_handle;
};
} // namespace kiv
