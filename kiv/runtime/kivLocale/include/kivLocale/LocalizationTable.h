#pragma once
// kiv::LocalizationTable: every user-visible text of one language, loaded whole
// from "<data root>local\locals.bin" (little-endian):
//
//   offset 0        u32   (not read)
//   offset 4        u32   F, the number of fixed ids
//   offset 8        u32   N, the number of strings
//   offset 12       i32[F] string index of each fixed id (-1: none)
//   12 + 4F         u32[N] offset of each string from the file's start (0: "")
//   ...             NUL-terminated UTF-8 strings
//
// Every count and offset is checked against the file's size before it is used:
// a damaged table is refused with a log line naming the bad entry, and the
// shell's built-in fixed strings stay in use. A string that is not valid UTF-8
// reads as "Invalid UTF8 encoding".
//
// While the keyboard and mouse are the active controls, game-pad button
// characters (U+E001..U+E013) in a string are replaced by the name of the bound
// key, "<font color=\"#65202D\">[name]</font>", and the result is cached per
// string. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
// Upward service of the input module: the active controls and key names.
class ILocaleInput
{
public:
    // Keyboard and mouse are the active controls.
    virtual bool IsKeyboardMouseActive() = 0;
    // The first input system exists.
    virtual bool HasInputSystem() = 0;
    // The keyboard or mouse control bound to pad button `button`, or null.
    virtual const char* GetBoundControlName(int button) = 0;

protected:
    ~ILocaleInput() {}
};

class LocalizationTable
{
public:
    enum
    {
        kConvertBufferChars = 4096,
    };

    // Whether "<data root>local\locals.bin" exists in the file system.
    static bool Exists();
    // Drops a loaded table, loads the data root's table. A missing or unreadable
    // file is the fatal error "ERROR: Could Not Load Localization Table: <path>";
    // a damaged one is logged and refused. True when a table is loaded.
    static bool Load();
    // Loads the table from a buffer already in memory (taken over: allocated
    // from the default allocator under GetMemTag(); freed on failure too).
    // `path` names it in log lines.
    static bool LoadFromBuffer(uint8* data, uint32 size, const char* path);
    // Frees the table and its cache.
    static void Unload();
    static bool IsLoaded();
    static uint32 GetNumStrings();
    static uint32 GetNumFixedIds();

    // The string `id`: "INVALID STRING ID" for -1, "ERROR OUT OF TABLE RANGE"
    // (with an assertion) outside the table; `found` (optional) tells which.
    static const char* GetString(int32 id, bool* found = nullptr);
    // The string of fixed id `fixedId`. Without a table, the built-in text of
    // the fixed ids the shell shows before any table is loaded; otherwise (and
    // for ids outside the table) "ERROR OUT OF TABLE RANGE" with an assertion.
    static const char* GetFixedString(int32 fixedId);

    // Installs the input service (null: none, strings come back as stored).
    static void SetInput(ILocaleInput* input);

    // "kivLocale/Localization".
    static uint32 GetMemTag();
};
} // namespace kiv
