#include "kivSys/SymbolManager.h"

#include "kivSys/SymbolIdText.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"

#include <string.h>

namespace kiv
{
SymbolManager* SymbolManager::s_instance = nullptr;

namespace
{
Allocator* SymbolHeap()
{
    return Alloc::GetDefaultAllocator();
}

const uint32 kMaxTextLength = 65533;

// Constant-initialised, so a static initialiser of any module may set it.
uint32 s_memTag = kMemTagMisc;
} // namespace

void SymbolManager::SetMemTag(uint32 tag)
{
    s_memTag = tag;
}

uint32 SymbolManager::GetMemTag()
{
    return s_memTag;
}

uint32 SymbolManager::HashString(const char* s)
{
    // Whole little-endian words while four bytes remain, then the 1-3 byte
    // tail as one number. Words are assembled byte by byte, so the text's
    // alignment does not matter.
    uint32 length = uint32(strnlen(s, kMaxTextLength + 1));
    if (length > kMaxTextLength)
    {
        KIV_ASSERT_MSG(false, "symbol too long");
        length = kMaxTextLength;
    }
    const unsigned char* c = reinterpret_cast<const unsigned char*>(s);
    uint32 h = 0;
    for (; length >= 4; length -= 4, c += 4)
    {
        const uint32 w = uint32(c[0]) | uint32(c[1]) << 8 | uint32(c[2]) << 16 | uint32(c[3]) << 24;
        h = (h * 64 + w) % kBucketCount;
    }
    if (length == 0)
        return h;
    uint32 t = c[0];
    if (length > 1)
        t |= uint32(c[1]) << 8;
    if (length > 2)
        t |= uint32(c[2]) << 16;
    return (h * 64 + t) % kBucketCount;
}

SymbolManager::SymbolManager()
    : m_elements(nullptr), m_count(0), m_capacity(0), m_freeHead(kNone), m_paddingLimit(kNone), m_paddingDone(false)
{
    for (uint32 i = 0; i < kBucketCount; ++i)
        m_buckets[i] = kNone;
    m_elements = static_cast<Element*>(
        KIV_ALLOC(SymbolHeap(), kInitialCapacity * sizeof(Element), SymbolManager::GetMemTag()));
    if (KIV_VERIFY(m_elements != nullptr))
        m_capacity = kInitialCapacity;
    uint16 id = GetSymbolID("", true);
    KIV_ASSERT(id == 0);
    if (m_count > 0)
        AddRefSymbol(0);
}

SymbolManager::~SymbolManager()
{
    DebugPrintf("Final SymbolManager Capacity: %u\n", m_count);
    if (m_count > 0)
        ReleaseSymbol(0);
    for (uint32 i = 0; i < m_count; ++i)
    {
        if (m_elements[i].m_text && m_elements[i].m_text != s_dummyMarker)
            FreeText(m_elements[i]);
    }
    if (m_elements)
        SymbolHeap()->Free(m_elements);
    if (s_instance == this)
        s_instance = nullptr;
}

SymbolManager* SymbolManager::AcquireInstance()
{
    if (!s_instance)
        s_instance = KIV_NEW(SymbolManager, SymbolManager::GetMemTag());
    if (s_instance)
        s_instance->AddRef();
    return s_instance;
}

void SymbolManager::ReleaseInstance()
{
    SymbolManager* manager = s_instance;
    if (!manager)
    {
        DebugPrintf("SymbolManager has already been destroyed\n");
        return;
    }
    if (manager->GetRefCount() > 1)
    {
        manager->Release();
        return;
    }
    if (manager->ListLiveSymbols() == 0)
    {
        s_instance = nullptr;
        manager->Release();
        return;
    }
    DebugPrintf("Can't destroy symbol manager until all symbols are destroyed or cleared:\n");
}

uint16 SymbolManager::Find(const char* s, uint32 bucket) const
{
    for (uint16 id = m_buckets[bucket]; id != kNone; id = m_elements[id].m_next)
    {
        if (strcmp(m_elements[id].m_text, s) == 0)
            return id;
    }
    return kNone;
}

uint16 SymbolManager::GetSymbolID(const char* s, bool dynamic)
{
    KIV_ASSERT(s != 0);
    if (!s)
        return 0;
    KIV_ASSERT_MSG(dynamic || !SymbolHeap()->InAddressSpace(s), "dynamic || !Alloc::Get()->InAddressSpace(s)");
    if (strnlen(s, kMaxTextLength + 1) > kMaxTextLength)
    {
        KIV_ASSERT_MSG(false, "symbol too long");
        return 0;
    }
    uint32 bucket = HashString(s);
    uint16 found = Find(s, bucket);
    if (found != kNone)
    {
        Element& e = m_elements[found];
        if (!dynamic && e.m_heapCopy)
        {
            FreeText(e);
            e.m_text = s;
        }
        return found;
    }

    uint32 id;
    if (m_freeHead != kNone)
    {
        id = m_freeHead;
        m_freeHead = m_elements[id].m_next;
    }
    else
    {
        id = m_count;
        if (!EnsureElement(id))
            return 0;
    }
    Element& e = m_elements[id];
    e.m_heapCopy = false;
    if (dynamic)
    {
        size_t length = strlen(s);
        char* copy = static_cast<char*>(KIV_ALLOC(SymbolHeap(), uint32(length + 1), SymbolManager::GetMemTag()));
        if (!KIV_VERIFY(copy != nullptr))
        {
            // Give the id back: nothing refers to it yet.
            e.m_text = nullptr;
            e.m_next = m_freeHead;
            m_freeHead = uint16(id);
            return 0;
        }
        memcpy(copy, s, length + 1);
        e.m_text = copy;
        e.m_heapCopy = true;
    }
    else
    {
        e.m_text = s;
    }
    e.m_refCount = 0;
    e.m_next = m_buckets[bucket];
    m_buckets[bucket] = uint16(id);
    return uint16(id);
}

bool SymbolManager::EnsureElement(uint32 id)
{
    if (id >= m_capacity)
    {
        if (m_capacity > kMaxElements - 1)
        {
            FatalError("Symbol Overflow!");
            return false;
        }
        uint32 capacity = m_capacity + kCapacityStep;
        if (capacity > kMaxElements)
            capacity = kMaxElements;
        Element* grown =
            static_cast<Element*>(KIV_ALLOC(SymbolHeap(), capacity * sizeof(Element), SymbolManager::GetMemTag()));
        if (!grown)
        {
            FatalError("Symbol Overflow!");
            return false;
        }
        if (m_elements)
        {
            memcpy(grown, m_elements, m_count * sizeof(Element));
            SymbolHeap()->Free(m_elements);
        }
        m_elements = grown;
        m_capacity = capacity;
        if (id >= m_capacity)
            return EnsureElement(id);
    }
    while (m_count <= id)
    {
        Element& e = m_elements[m_count++];
        e.m_text = nullptr;
        e.m_refCount = 0;
        e.m_next = 0;
        e.m_heapCopy = false;
        e.m_fileRefs = 0;
    }
    return true;
}

void SymbolManager::AddRefSymbol(uint16 id)
{
    KIV_ASSERT(id < m_count);
    if (id >= m_count)
        return;
    KIV_ASSERT_MSG(m_elements[id].m_refCount < 0xFFFF, "m_elements[id].refCount < 0xFFFF");
    if (m_elements[id].m_refCount < 0xFFFF)
        ++m_elements[id].m_refCount;
}

void SymbolManager::ReleaseSymbol(uint16 id)
{
    KIV_ASSERT(id < m_count);
    if (id >= m_count)
        return;
    KIV_ASSERT_MSG(m_elements[id].m_refCount != 0, "m_elements[id].refCount != 0");
    if (m_elements[id].m_refCount == 0)
        return;
    if (--m_elements[id].m_refCount == 0)
        FreeSymbol(id);
}

void SymbolManager::ReleaseSymbolRange(const uint16* begin, const uint16* end)
{
    for (const uint16* it = begin; it != end; ++it)
    {
        if (*it != 0)
            ReleaseSymbol(*it);
    }
}

const char* SymbolManager::GetString(uint16 id) const
{
    KIV_ASSERT_MSG(id < m_count, "id<m_elements.size()");
    if (id >= m_count)
        return "";
    return m_elements[id].m_text;
}

void SymbolManager::FreeText(Element& e)
{
    if (e.m_heapCopy)
        SymbolHeap()->Free(const_cast<char*>(e.m_text));
    e.m_heapCopy = false;
    e.m_text = nullptr;
}

void SymbolManager::FreeSymbol(uint16 id)
{
    Element& e = m_elements[id];
    if (!e.m_text || e.m_text == s_dummyMarker)
        return;
    uint32 bucket = HashString(e.m_text);
    if (m_buckets[bucket] == id)
    {
        m_buckets[bucket] = e.m_next;
    }
    else
    {
        uint16 prev = m_buckets[bucket];
        while (prev != kNone && m_elements[prev].m_next != id)
            prev = m_elements[prev].m_next;
        KIV_ASSERT(prev != kNone);
        if (prev != kNone)
            m_elements[prev].m_next = e.m_next;
    }
    FreeText(e);
    e.m_next = m_freeHead;
    m_freeHead = id;
}

void SymbolManager::UnlinkFree(uint16 id)
{
    if (m_freeHead == id)
    {
        m_freeHead = m_elements[id].m_next;
        return;
    }
    for (uint16 prev = m_freeHead; prev != kNone; prev = m_elements[prev].m_next)
    {
        if (m_elements[prev].m_next == id)
        {
            m_elements[prev].m_next = m_elements[id].m_next;
            return;
        }
    }
}

void SymbolManager::Reserve(uint32 id)
{
    if (!EnsureElement(id))
        return;
    Element& e = m_elements[id];
    if (e.m_text == s_dummyMarker)
        return;
    if (e.m_text)
        return; // a live symbol keeps its id
    // A free element leaves the free list; a spare one is in no list.
    UnlinkFree(uint16(id));
    e.m_text = s_dummyMarker;
    e.m_heapCopy = false;
    e.m_next = kNone;
}

void SymbolManager::ReleaseFileReferences()
{
    for (uint32 id = 1; id < m_count; ++id)
    {
        while (m_elements[id].m_fileRefs > 0)
        {
            --m_elements[id].m_fileRefs;
            ReleaseSymbol(uint16(id));
        }
    }
}

uint16 SymbolManager::GetSymbolRefCount(uint16 id) const
{
    return id < m_count ? m_elements[id].m_refCount : 0;
}

bool SymbolManager::IsReserved(uint16 id) const
{
    return id < m_count && m_elements[id].m_text == s_dummyMarker;
}

void SymbolManager::ForEachSymbol(Visitor visitor, void* context)
{
    for (uint32 b = 0; b < kBucketCount; ++b)
    {
        uint16 id = m_buckets[b];
        while (id != kNone)
        {
            // The reference keeps the element in its chain while the visitor
            // runs, so the walk can go on from it afterwards.
            if (id == 0)
            {
                id = m_elements[id].m_next;
                continue;
            }
            AddRefSymbol(id);
            visitor(id, m_elements[id].m_text, context);
            uint16 next = m_elements[id].m_next;
            ReleaseSymbol(id);
            id = next;
        }
    }
}

uint32 SymbolManager::ListLiveSymbols() const
{
    uint32 count = 0;
    for (uint32 b = 0; b < kBucketCount; ++b)
    {
        for (uint16 id = m_buckets[b]; id != kNone; id = m_elements[id].m_next)
        {
            if (id == 0)
                continue;
            if (count++ == 0)
                DebugPrintf("The SymbolManager contains the following symbols:\n");
            DebugPrintf("\tValue: '%s' RefCount: %d\n", m_elements[id].m_text, m_elements[id].m_refCount);
        }
    }
    return count;
}
} // namespace kiv
