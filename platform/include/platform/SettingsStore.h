#pragma once
// platform::SettingsStore: the game's small persistent key/value store, in
// place of the system registry. Values live under keys named like registry
// keys ("SOFTWARE\\Ostrand\\Velmora\\Graphics"); each value has a name and is a
// 32-bit integer, a text or a byte string. The store is one text file,
//
//   [SOFTWARE\Ostrand\Velmora\Graphics]
//   Fullscreen=i:0
//   WindowPlacement=b:2c00000000000000...
//   Name=s:some text with \\ and \n escaped
//
// in the user's configuration folder (see GetDefaultPath). Saving is atomic: a
// temporary file beside it is written, flushed and renamed over the old one,
// so an interrupted save leaves the previous file whole. A damaged or
// unreadable file loads as an empty store: the game never fails to start
// because of it (the caller logs the returned reason once).
//
// Not thread-safe: the main thread owns the store.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform
{
class SettingsStore
{
public:
    enum LoadResult
    {
        kLoadOk = 0,
        kLoadMissing = 1, // no file yet: an empty store, nothing to report
        kLoadDamaged = 2, // unreadable or malformed: an empty store, reason in `error`
    };

    // Limits that keep a damaged file from costing memory or time.
    enum
    {
        kMaxFileBytes = 1 << 20,
        kMaxNameChars = 255,
        kMaxValueBytes = 64 * 1024,
    };

    // `path`: the store's file (null or empty: GetDefaultPath()).
    explicit SettingsStore(const char* path = nullptr);

    // "<config>/velmora/settings.txt", where <config> is $XDG_CONFIG_HOME when
    // set and absolute, else $HOME/.config. Empty when neither is known.
    static std::string GetDefaultPath();

    const std::string& GetPath() const { return m_path; }

    // Replaces the contents with the file's. On kLoadDamaged `error` (optional)
    // says why, and the store is empty.
    LoadResult Load(std::string* error = nullptr);
    // Writes the whole store atomically, creating the folder when needed.
    // False (with `error` set) when any step fails; the old file is then intact.
    bool Save(std::string* error = nullptr) const;

    // Readers answer false (and leave `out` alone) when the value is missing or
    // has another type.
    bool GetInt(const char* key, const char* name, int32_t* out) const;
    bool GetString(const char* key, const char* name, std::string* out) const;
    bool GetBinary(const char* key, const char* name, std::vector<uint8_t>* out) const;
    void SetInt(const char* key, const char* name, int32_t value);
    void SetString(const char* key, const char* name, const char* value);
    void SetBinary(const char* key, const char* name, const void* data, uint32_t size);
    // Removes one value, or with a null name every value of the key.
    void Remove(const char* key, const char* name);
    bool HasKey(const char* key) const;

private:
    struct Value
    {
        char m_type; // 'i', 's' or 'b'
        std::string m_bytes;
    };
    typedef std::map<std::string, Value> ValueMap;

    const Value* Find(const char* key, const char* name, char type) const;
    static bool ValidName(const char* text);
    bool Parse(const std::string& text, std::string* error);

    std::string m_path;
    std::map<std::string, ValueMap> m_keys;
};
} // namespace platform
