#pragma once
// kiv::SymbolIdText: the text of a symbol table file ("symbol.ids") parsed into
// ids and names.
//
// Format: a first line "maxId,count" (the rest of the line is ignored), then
// `count` entry lines "id,name" ending in CR LF (a bare LF is accepted too);
// anything after a second comma is ignored. Ids are decimal, 1..maxId, in any
// order. A name beginning with "zplacement" or "zimf" is not kept; a name with
// a colon and no backslash is kept from after its last colon.
//
// The text comes from outside, so it is checked in every build: a header that
// is not two numbers, a negative count or a maxId past the symbol range makes
// the whole text unusable (Parse answers false and the table is empty); an
// entry line with a bad id, an id out of range, no comma, or an id already
// named is logged and skipped; a text with fewer lines than the count keeps
// the lines it has. Nothing here asserts.

#include "kivSys/SymbolManager.h"

namespace kiv
{
class SymbolIdText : public ISymbolIdSource
{
public:
    enum : uint32
    {
        kMaxId = SymbolManager::kMaxElements - 1, // 65,533
    };

    SymbolIdText();
    ~SymbolIdText() override;

    // Parses `size` bytes of `text` (need not be terminated; copied). `path`
    // names the file in the log. Replaces anything parsed before. False when
    // the text is unusable as a whole (logged); the table is then empty.
    bool Parse(const char* path, const char* text, uint32 size);
    void Clear();

    uint32 GetMaxId() const override { return m_maxId; }
    uint32 GetCount() const override { return m_count; }
    const char* GetName(uint32 id) const override;
    // Entry lines skipped as malformed by the last Parse.
    uint32 GetRejectedLines() const { return m_rejected; }

private:
    SymbolIdText(const SymbolIdText&) = delete;
    SymbolIdText& operator=(const SymbolIdText&) = delete;

    char* m_buffer;       // private copy of the text, names terminated in place
    const char** m_names; // maxId + 1 entries; null = no text
    uint32 m_maxId;
    uint32 m_count;
    uint32 m_rejected;
};
} // namespace kiv
