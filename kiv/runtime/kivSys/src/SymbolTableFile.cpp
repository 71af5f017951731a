// Loading the symbol table file: the fixed ids of "symbol.ids".
#include "kivSys/SymbolManager.h"

#include "kivSys/SymbolIdText.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"

namespace kiv
{
const char SymbolManager::s_dummyMarker[] = "!@#dummy#@!";

namespace
{
ISymbolFileReader*& FileReader()
{
    static ISymbolFileReader* s_reader = nullptr;
    return s_reader;
}
} // namespace

void SymbolManager::SetFileReader(ISymbolFileReader* reader)
{
    FileReader() = reader;
}

void SymbolManager::LoadIdFile(const char* path)
{
    if (!s_instance)
        s_instance = KIV_NEW(SymbolManager, SymbolManager::GetMemTag());
    if (!KIV_VERIFY(s_instance != nullptr))
        return;
    DebugPrintf("SymbolManager: id file is %s", path);
    s_instance->AddRef();

    uint32 size = 0;
    void* data = FileReader() ? FileReader()->ReadWholeFile(path, &size) : nullptr;
    if (!data)
        DebugPrintf("couldn't open %s for IDMap\n", path);
    s_instance->LoadIdText(path, static_cast<const char*>(data), data ? size : 0);
    if (data)
        Alloc::GetDefaultAllocator()->Free(data);
}

bool SymbolManager::LoadIdText(const char* path, const char* text, uint32 size)
{
    SymbolIdText ids;
    bool usable = ids.Parse(path, text, size);
    DebugPrintf("SymbolManager: loaded %u symbols", ids.GetCount());
    LoadIdTable(ids);
    return usable;
}

void SymbolManager::LoadIdTable(const ISymbolIdSource& ids)
{
    KIV_ASSERT_MSG(ids.GetName(0)[0] == 0, "idMap.GetName(0)[0] == 0");
    uint16 empty = GetSymbolID("", true);
    KIV_ASSERT(empty == 0);
    KIV_UNUSED(empty);

    const uint32 maxId = ids.GetMaxId();
    if (!KIV_VERIFY(maxId < kMaxElements))
        return;
    for (uint32 i = 1; i <= maxId; ++i)
    {
        const char* text = ids.GetName(i);
        if (text[0] && Find(text, HashString(text)) == kNone)
        {
            // Make element i the next one handed out, so that the new text takes
            // exactly id i: a held-back element is freed, a free one moved to the
            // head of the free list.
            if (!EnsureElement(i))
                return;
            Element& e = m_elements[i];
            if (!e.m_text || e.m_text == s_dummyMarker)
            {
                if (!e.m_text)
                    UnlinkFree(uint16(i));
                e.m_text = nullptr;
                e.m_refCount = 0;
                e.m_next = m_freeHead;
                m_freeHead = uint16(i);
            }
        }
        uint16 id = GetSymbolID(text, true);
        if (id == 0)
        {
            // No text: hold the id back, unless a text already owns it.
            if (!EnsureElement(i))
                return;
            if (!m_elements[i].m_text || m_elements[i].m_text == s_dummyMarker)
            {
                Reserve(i);
                id = uint16(i);
            }
        }
        if (id != i)
        {
            // A text listed under two ids, or an id whose text changed since the
            // first load: the file does not match the table. The id stays unused.
            KIV_ASSERT(id == i);
            DebugPrintf("SymbolManager: id %u (\"%s\") does not match the symbol table (got id %u); id skipped", i,
                        text, id);
            continue;
        }
        if (m_paddingDone && i >= m_paddingLimit)
            KIV_ASSERT_MSG(false, "Increase DUMMY_PADDING in SymbolManager!");
        AddRefSymbol(uint16(i));
        if (m_elements[i].m_fileRefs < 0xFF)
            ++m_elements[i].m_fileRefs;
    }

    if (!m_paddingDone)
    {
        uint32 limit = maxId + kDummyPadding;
        if (limit >= kMaxElements)
        {
            KIV_ASSERT_MSG(false, "Ran out of space for padding in SymbolManager!  Dynamic Symbols will not work.");
            limit = kMaxElements - 1;
        }
        for (uint32 i = maxId + 1; i < limit; ++i)
            Reserve(i);
        m_paddingLimit = uint16(limit);
        m_paddingDone = true;
    }
}
} // namespace kiv
