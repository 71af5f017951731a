#pragma once
// kiv::Symbol: a name as a 16-bit id of a text interned in the process-wide
// symbol table (kivSys/SymbolManager.h). Comparing two symbols compares two
// numbers; the text is looked up only for display and hashing. Id 0 is the
// empty text and means "no symbol".
//
// A non-zero symbol owns one reference to its id: copies add one, destruction
// releases one. Every operation that needs the table asserts that the manager
// exists; the first symbol made from a text creates it (and keeps it until
// exit). Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
class Symbol
{
public:
    Symbol() : m_id(0) {}
    // Interns `text` (static: stored by pointer, must outlive the manager and not
    // lie in the engine heap; dynamic: copied) and adds one reference. A null or
    // empty text gives 0 and no reference.
    Symbol(const char* text, bool dynamic);
    // Adds a reference to `id` when it is not 0. `id` must be a live id.
    explicit Symbol(uint16 id);
    Symbol(const Symbol& other);
    // Releases the old id and references the new one only when the ids differ.
    Symbol& operator=(const Symbol& other);
    ~Symbol();

    uint16 GetID() const { return m_id; }
    bool empty() const { return m_id == 0; }
    // The interned text ("" for 0).
    const char* c_str() const;

    bool operator==(const Symbol& other) const { return m_id == other.m_id; }
    bool operator!=(const Symbol& other) const { return m_id != other.m_id; }
    // Orders by id, not by text.
    bool operator<(const Symbol& other) const { return m_id < other.m_id; }

private:
    uint16 m_id;
};
static_assert(sizeof(Symbol) == 2, "records store symbols as 16-bit ids");
} // namespace kiv
