#pragma once
// Hands out the fixed symbol ids that compiled script packages store, and
// writes them as the symbol table file "symbol.ids" the game loads, so that
// every text of a package gets exactly the id the package holds.
//
//   kiv::content::SymbolAllocator symbols;         // ids from 1
//   uint16_t id = symbols.Get("Health");            // 1
//   kiv::content::SymbolPair name = symbols.GetName("Health"); // {"health", "Health"}
//   std::string file = symbols.BuildIdFile();      // "2,2\r\n1,Health\r\n2,health\r\n"
//
// Texts the file cannot carry unchanged are refused (Get answers 0 and the
// error is kept): a comma, CR, LF or zero byte would end the name early; a
// name starting with "zplacement" or "zimf" is dropped by the loader; a name
// with a colon and no backslash is cut after its last colon.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kiv
{
namespace content
{
// A name as script records store it: the lower-case form (compared) first,
// then the name as written (shown).
struct SymbolPair
{
    uint16_t nocaseStr = 0;
    uint16_t str = 0;
};

class SymbolAllocator
{
public:
    enum : uint32_t
    {
        kMaxId = 65533,    // the symbol table's highest id
        kMaxLength = 65533 // longest text the table accepts
    };

    // New texts take ids from `firstId` (at least 1) upwards, skipping ids
    // already assigned.
    explicit SymbolAllocator(uint32_t firstId = 1);

    // Fixes `text` at `id`, as a line of an existing table would. False (error
    // kept) when the id is 0 or past kMaxId, the id or the text is already
    // taken by something else, or the text cannot be carried.
    bool Assign(uint32_t id, const std::string& text);
    // The id of `text`, assigning the next free id to a new one. 0 for the
    // empty text; 0 with the error kept for a text that cannot be carried or
    // when no id is left.
    uint16_t Get(const std::string& text);
    // The pair {Get(lower-case text), Get(text)}.
    SymbolPair GetName(const std::string& text);
    // The id of `text` without assigning one (0 when absent or empty).
    uint16_t Find(const std::string& text) const;
    // The text of `id`, or "" when it has none.
    const std::string& GetText(uint32_t id) const;

    uint32_t GetMaxId() const;
    uint32_t GetCount() const { return uint32_t(m_byId.size()); }

    // Takes every line of an earlier table as Assign would, so that a rebuild
    // keeps the ids content already stores. False (error kept) when the text
    // is not such a table or a line clashes; the lines before stay assigned.
    bool ReadIdFile(const std::string& text);

    // "<maxId>,<count>" and one "<id>,<text>" line per id in increasing order,
    // every line ended by CR LF.
    std::string BuildIdFile() const;
    // Writes BuildIdFile() to `path`; false (error kept) when that fails.
    bool WriteIdFile(const std::string& path);

    // Why `text` cannot be carried by the file, or "" when it can.
    static std::string CheckText(const std::string& text);
    // ASCII lower case (A-Z only), the form names are compared in.
    static std::string Lower(const std::string& text);

    // The first error since construction or ClearError ("" when none).
    const std::string& GetError() const { return m_error; }
    void ClearError() { m_error.clear(); }

private:
    void Error(const std::string& text);

    std::map<uint32_t, std::string> m_byId;
    std::map<std::string, uint32_t> m_byText;
    uint32_t m_next;
    std::string m_error;
};
} // namespace content
} // namespace kiv
