#pragma once
// The text form of the sample world's sources: blocks of keyed lines.
//
//   # a comment (to the end of the line, outside quotes)
//   [object crate]                 a block: kind and name
//   id 20                          a line: key, then values split at blanks
//   text title "Two words"         a quoted value ("\"", "\\", "\n", "\t")
//   code Tick <<                   a value "<<" at the end of a line takes the
//       PUSH 1                     following lines up to a line ">>" (blanks
//       RET                        around it allowed) as one more value, the
//   >>                             lines joined with "\n"
//
// Keys and block kinds are compared as written; a key may repeat (a list).
// Everything a compiler reads goes through SourceReader, which reports
// "<file>:<line>: <message>" for every value it cannot use.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kiv
{
namespace contentbuild
{
struct SourceLine
{
    uint32_t m_line = 0;
    std::string m_key;
    std::vector<std::string> m_values;
};

struct SourceBlock
{
    uint32_t m_line = 0;
    std::string m_kind;
    std::string m_name;
    std::vector<SourceLine> m_lines;

    // The first line with `key`, or null.
    const SourceLine* Find(const std::string& key) const;
    // Every line with `key`, in file order.
    std::vector<const SourceLine*> FindAll(const std::string& key) const;
};

class SourceFile
{
public:
    // Parses `text` (the contents of `path`, which only names it in
    // messages). False when the text is malformed: GetError() says where.
    bool Parse(const std::string& path, const std::string& text);
    // Reads and parses the file at `path`.
    bool Load(const std::string& path);
    // The same, copying GetError() into `error` on failure.
    bool Load(const std::string& path, std::string& error);

    const std::string& GetPath() const { return m_path; }
    const std::vector<SourceBlock>& GetBlocks() const { return m_blocks; }
    // Every block of `kind`, in file order.
    std::vector<const SourceBlock*> FindBlocks(const std::string& kind) const;
    const std::string& GetError() const { return m_error; }

private:
    bool Fail(uint32_t line, const std::string& message);

    std::string m_path;
    std::vector<SourceBlock> m_blocks;
    std::string m_error;
};

// Typed reads of a block's values; the first failure is kept (later reads go
// on returning defaults, so a compiler can read everything and check once).
class SourceReader
{
public:
    SourceReader(const SourceFile& file, const SourceBlock& block) : m_file(file), m_block(block) {}

    const SourceBlock& Block() const { return m_block; }
    bool Has(const std::string& key) const { return m_block.Find(key) != nullptr; }

    // The line's values as one text (one value required), an integer, a
    // number, or a fixed count of numbers. A missing key gives the default;
    // with `required` it is an error.
    std::string Text(const std::string& key, const std::string& fallback = std::string(), bool required = false);
    int64_t Int(const std::string& key, int64_t fallback = 0, bool required = false, int64_t low = INT32_MIN,
                int64_t high = UINT32_MAX);
    float Float(const std::string& key, float fallback = 0.0f, bool required = false);
    std::vector<float> Floats(const std::string& key, size_t count, bool required = false);
    bool Bool(const std::string& key, bool fallback = false);

    // Conversions of a single value of `line` (for lines read by FindAll).
    bool ToInt(const SourceLine& line, size_t index, int64_t& out, int64_t low = INT32_MIN, int64_t high = UINT32_MAX);
    bool ToFloat(const SourceLine& line, size_t index, float& out);
    // `line` has exactly `count` values (or at least, with `atLeast`).
    bool Expect(const SourceLine& line, size_t count, bool atLeast = false);

    // Rejects keys the block does not know (the error lists those it does), so
    // a typing slip is not silently lost.
    void CheckKeys(std::initializer_list<const char*> keys);

    // Records an error at `line` (0: the block's own line).
    void Error(uint32_t line, const std::string& message);
    bool Ok() const { return m_error.empty(); }
    const std::string& GetError() const { return m_error; }

private:
    const SourceFile& m_file;
    const SourceBlock& m_block;
    std::string m_error;
};

// Whole-value conversions shared by the compilers.
bool ParseInt(const std::string& text, int64_t& out);
bool ParseFloat(const std::string& text, float& out);
} // namespace contentbuild
} // namespace kiv
