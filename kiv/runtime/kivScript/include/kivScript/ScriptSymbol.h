#pragma once
// kiv::ScriptSymbol: the value of a script SYMBOL: a pointer to a privately
// owned, zero-terminated copy of a text (or null). It is exactly one pointer,
// so a SYMBOL slot in script data is a ScriptSymbol. Copies are deep; texts
// are taken under the memory tag "kivScript/ScriptSymbol". An allocation
// failure leaves null (which reads as the empty text).

#include "kivSys/Types.h"

namespace kiv
{
class ScriptSymbol
{
public:
    ScriptSymbol() : m_text(nullptr) {}
    explicit ScriptSymbol(const char* text) : m_text(Duplicate(text)) {}
    ScriptSymbol(const ScriptSymbol& other) : m_text(Duplicate(other.m_text)) {}
    ScriptSymbol(ScriptSymbol&& other) : m_text(other.m_text) { other.m_text = nullptr; }
    ScriptSymbol& operator=(const ScriptSymbol& other);
    ScriptSymbol& operator=(ScriptSymbol&& other);
    ~ScriptSymbol() { Free(m_text); }

    // The text, or null.
    const char* Get() const { return m_text; }
    // The text, "" for null.
    const char* c_str() const { return m_text ? m_text : ""; }

    // A new heap copy of `text` (null for null or when out of memory).
    static char* Duplicate(const char* text);
    // Frees a copy made by Duplicate (null is ignored).
    static void Free(char* text);
    // Byte-wise comparison as unsigned 8-bit values; a prefix orders first.
    // Null compares as the empty text.
    static int Compare(const char* a, const char* b);

private:
    char* m_text;
};
static_assert(sizeof(ScriptSymbol) == 4, "a SYMBOL value is one pointer");
} // namespace kiv
