// Value text of the option types: how each type reads the text after '=' (with
// the one log line every read produces) and how it writes its value back.

#include "OptionInternal.h"

#include "kivSys/Alloc.h"
#include "kivSys/OptionManager.h"
#include "kivSys/TraceLog.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kiv
{
namespace OptionInternal
{
namespace
{
const int kOptionValueTextSize = 32;

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

const char* OptionBoolText(bool value)
{
    return value ? "true" : "false";
}

// "true" / "false" ignoring ASCII case; -1 for any other text.
int ReadBoolWord(const char* text)
{
    if (NamesEqual(text, "true"))
        return 1;
    if (NamesEqual(text, "false"))
        return 0;
    return -1;
}

// A decimal integer followed by nothing at all: leading white space and a sign
// are accepted, trailing characters (white space too) are not. The grammar is
// scanf's "%d"; out-of-range text saturates instead of being undefined.
bool ReadInt(const char* text, int* out)
{
    char* end = nullptr;
    errno = 0;
    const long long value = strtoll(text, &end, 10);
    if (end == text || *end != '\0')
        return false;
    if (value > INT_MAX || (errno == ERANGE && value > 0))
        *out = INT_MAX;
    else if (value < INT_MIN || (errno == ERANGE && value < 0))
        *out = INT_MIN;
    else
        *out = static_cast<int>(value);
    return true;
}

// A number in scanf's "%f" grammar followed by nothing at all.
bool ReadFloat(const char* text, float* out)
{
    char* end = nullptr;
    const float value = strtof(text, &end);
    if (end == text || *end != '\0')
        return false;
    *out = value;
    return true;
}

// Reads an int-like value: int and int16 share the rules and the messages.
int ReadIntValue(const OptionBase& option, int defaultValue, int emptyValue, const char* value,
                 const char* token)
{
    const char* name = option.GetName(0);
    if (!value)
    {
        if (option.GetFlags() & kOptionFlagEmptyValueSet)
        {
            Log("'%s': No value specified for int '%s', using empty value %d", name, token, emptyValue);
            return emptyValue;
        }
        Log("'%s': No value specified for int '%s', defaulting to %d", name, token, defaultValue);
        return defaultValue;
    }
    int result = 0;
    if (ReadInt(value, &result))
    {
        Log("'%s': Read int %s -> %d", name, token, result);
        return result;
    }
    const int word = ReadBoolWord(value);
    if (word >= 0)
    {
        Log("'%s': Read value %s for int '%s', using %d", name, value, token, word);
        return word;
    }
    Log("'%s': Invalid int format (%s) for '%s', defaulting to %d", name, value, token, defaultValue);
    return defaultValue;
}
} // namespace

void Log(const char* format, ...)
{
    const uint32 logId = static_cast<uint32>(OptionManager::Get()->GetLogId());
    va_list args;
    va_start(args, format);
    TraceLogVPrintf(logId, format, args);
    va_end(args);
}

bool NamesEqual(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        if (AsciiLower(*a) != AsciiLower(*b))
            return false;
        if (*a == '\0')
            return true;
    }
}

bool TextEqual(const char* a, const char* b)
{
    if (!a || !b)
        return a == b;
    return strcmp(a, b) == 0;
}

void AppendValue(DebugString& out, bool value)
{
    out.Append(OptionBoolText(value));
}

void AppendValue(DebugString& out, int value)
{
    char text[kOptionValueTextSize];
    snprintf(text, sizeof(text), "%d", value);
    out.Append(text);
}

void AppendValue(DebugString& out, short int value)
{
    AppendValue(out, static_cast<int>(value));
}

void AppendValue(DebugString& out, float value)
{
    char text[kOptionValueTextSize];
    snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    out.Append(text);
}

void AppendValue(DebugString& out, const char* value)
{
    // Texts are written whole: cutting them would lose data in WriteOptions.
    if (value)
        out.Append(value);
}

bool ReadValue(const Option<bool>& option, const char* value, const char* token)
{
    const char* name = option.GetName(0);
    if (!value)
    {
        // Naming a bool switches it on unless the owner chose another empty value.
        const bool result = (option.GetFlags() & kOptionFlagEmptyValueSet) ? option.GetEmptyValue() : true;
        Log("'%s': Read bool %s -> %s", name, token, OptionBoolText(result));
        return result;
    }
    int word = ReadBoolWord(value);
    if (word < 0 && value[0] != '\0' && value[1] == '\0' && (value[0] == '0' || value[0] == '1'))
        word = value[0] - '0';
    if (word >= 0)
    {
        Log("'%s': Read bool %s -> %s", name, token, OptionBoolText(word != 0));
        return word != 0;
    }
    Log("'%s': Invalid bool format (%s) for '%s'. Using %s", name, value, token, OptionBoolText(option.GetDefaultValue()));
    return option.GetDefaultValue();
}

int ReadValue(const Option<int>& option, const char* value, const char* token)
{
    return ReadIntValue(option, option.GetDefaultValue(), option.GetEmptyValue(), value, token);
}

short int ReadValue(const Option<short int>& option, const char* value, const char* token)
{
    // Read as a 32-bit int; the option keeps the low 16 bits.
    const int result = ReadIntValue(option, option.GetDefaultValue(), option.GetEmptyValue(), value, token);
    return static_cast<short int>(static_cast<uint16>(static_cast<uint32>(result)));
}

float ReadValue(const Option<float>& option, const char* value, const char* token)
{
    const char* name = option.GetName(0);
    if (!value)
    {
        if (option.GetFlags() & kOptionFlagEmptyValueSet)
        {
            Log("'%s': No value specified for '%s', using empty value %f", name, token,
                static_cast<double>(option.GetEmptyValue()));
            return option.GetEmptyValue();
        }
        Log("'%s': No value specified for '%s', using default value %f", name, token,
            static_cast<double>(option.GetDefaultValue()));
        return option.GetDefaultValue();
    }
    float result = 0.0f;
    if (ReadFloat(value, &result))
    {
        Log("'%s': Read float %s -> %f", name, token, static_cast<double>(result));
        return result;
    }
    Log("'%s': Invalid float format '%s', using default value %f", name, token,
        static_cast<double>(option.GetDefaultValue()));
    return option.GetDefaultValue();
}

const char* ReadValue(const Option<const char*>& option, const char* value, const char* token)
{
    const char* name = option.GetName(0);
    if (!value)
    {
        if (option.GetFlags() & kOptionFlagEmptyValueSet)
        {
            const char* empty = option.GetEmptyValue() ? option.GetEmptyValue() : "";
            Log("'%s': Using Empty Value '%s'='%s'", name, token, empty);
            return empty;
        }
        Log("'%s': Invalid string format '%s'", name, token);
        return option.GetDefaultValue();
    }
    const char* result = TextEqual(value, option.GetDefaultValue()) ? option.GetDefaultValue() : value;
    Log("'%s': Read const char* %s -> '%s'", name, token, result);
    return result;
}

Allocator* GetAllocator()
{
    // Taken once, so that a block is always freed where it was allocated even if
    // the default allocator is replaced later.
    static Allocator* const s_allocator = Alloc::GetDefaultAllocator();
    return s_allocator;
}

char* CopyText(const char* text)
{
    if (!text)
        return nullptr;
    const uint32 size = static_cast<uint32>(strlen(text)) + 1;
    char* copy = static_cast<char*>(KIV_ALLOC(GetAllocator(), size, GetOptionsMemTag()));
    if (!KIV_VERIFY(copy != nullptr))
        return nullptr;
    memcpy(copy, text, size);
    return copy;
}

void FreeText(const char* text)
{
    if (text)
        KIV_FREE(GetAllocator(), const_cast<char*>(text));
}
} // namespace OptionInternal
} // namespace kiv
