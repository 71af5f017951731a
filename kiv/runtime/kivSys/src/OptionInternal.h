#pragma once
// Private helpers shared by the option sources: value text, value reading with
// its log line, text copies and the registry's log.

#include "kivSys/Allocator.h"
#include "kivSys/Option.h"

namespace kiv
{
namespace OptionInternal
{
// Writes one line to the registry's "Options" channel.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Value text of each type ("true"/"false", "%d", "%g", the text itself), appended.
void AppendValue(DebugString& out, bool value);
void AppendValue(DebugString& out, int value);
void AppendValue(DebugString& out, short int value);
void AppendValue(DebugString& out, float value);
void AppendValue(DebugString& out, const char* value);

// Equality of list entries (text by bytes, null only equal to null).
template <class T>
inline bool ValuesEqual(const T& a, const T& b)
{
    return a == b;
}
bool TextEqual(const char* a, const char* b);
template <>
inline bool ValuesEqual<const char*>(const char* const& a, const char* const& b)
{
    return TextEqual(a, b);
}

// Reads `value` (null: no value given) by the type's rules; always yields a value
// and logs exactly one line. `token` is the whole option token.
bool ReadValue(const Option<bool>& option, const char* value, const char* token);
int ReadValue(const Option<int>& option, const char* value, const char* token);
short int ReadValue(const Option<short int>& option, const char* value, const char* token);
float ReadValue(const Option<float>& option, const char* value, const char* token);
// Text: yields a pointer to the value text, the default or the empty value; the
// option stores its own copy afterwards.
const char* ReadValue(const Option<const char*>& option, const char* value, const char* token);

// The allocator of the options' own blocks (value copies, limits records).
Allocator* GetAllocator();
// Heap copy of a text under the options' memory tag (null for null), and its release.
char* CopyText(const char* text);
void FreeText(const char* text);

// Defined beside the system module's registrations: the registry calls it so
// that every program using options also links (and runs) those registrations,
// which nothing else may name.
void LinkSysRegistrations();

// ASCII case-insensitive equality, as the registry compares names.
bool NamesEqual(const char* a, const char* b);
} // namespace OptionInternal
} // namespace kiv
