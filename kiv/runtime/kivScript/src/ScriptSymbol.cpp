#include "kivScript/ScriptSymbol.h"

#include "kivScript/ScriptRegistrations.h"
#include "kivSys/Alloc.h"

#include <string.h>

namespace kiv
{
ScriptSymbol& ScriptSymbol::operator=(const ScriptSymbol& other)
{
    if (this != &other && m_text != other.m_text)
    {
        char* copy = Duplicate(other.m_text);
        Free(m_text);
        m_text = copy;
    }
    return *this;
}

ScriptSymbol& ScriptSymbol::operator=(ScriptSymbol&& other)
{
    if (this != &other)
    {
        Free(m_text);
        m_text = other.m_text;
        other.m_text = nullptr;
    }
    return *this;
}

char* ScriptSymbol::Duplicate(const char* text)
{
    if (!text)
        return nullptr;
    const size_t length = strlen(text);
    char* copy = static_cast<char*>(
        KIV_ALLOC(Alloc::GetDefaultAllocator(), uint32(length + 1), ScriptMemTags::ScriptSymbol()));
    if (copy)
        memcpy(copy, text, length + 1);
    return copy;
}

void ScriptSymbol::Free(char* text)
{
    if (text)
        Alloc::GetDefaultAllocator()->Free(text);
}

int ScriptSymbol::Compare(const char* a, const char* b)
{
    // strcmp compares as unsigned char, so high characters sort after ASCII.
    return strcmp(a ? a : "", b ? b : "");
}
} // namespace kiv
