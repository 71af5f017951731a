#pragma once
// kiv::OptionBase: the abstract base of every registered option (a tunable of the
// engine or the game). An option is normally a static object that registers
// itself with kiv::OptionManager while static initialisers run, names itself by a
// '/'-separated menu path ("Stats Menu/Timer Display Type") and optionally by up
// to two short command-line names ("noassert").
//
//   static kiv::Option<bool> s_noAssert("Debug/Presentation-Demo Mode (No Asserts)", false);
//   ... s_noAssert.AddName("noassert"); s_noAssert.SetFlags(2);
//
// Names and help texts are not copied: they must point at static text.

#include "kivSys/Types.h"

namespace kiv
{
class DebugString;

// Where an option text comes from; decides which of an option's values it sets.
enum OptionSource
{
    kOptionSourceCommandLine = 1, // current value only, and marks it as given on the command line
    kOptionSourceArgFile = 2,     // saved value, and the current one unless the command line gave it
    kOptionSourceLive = 4,        // current and saved value (PC tool link)
};

// Bits of OptionBase::m_flags. Bits 0..28 belong to the option's users; the
// registry itself interprets only kOptionFlagNoParse.
enum OptionFlags : uint32
{
    kOptionFlagMenu = 2,                          // the usual menu flag of the engine's options
    kOptionFlagNoParse = 8,                       // SetFromString is ignored
    kOptionFlagHideInMenu1 = 16,                  // the debug menu leaves the option out
    kOptionFlagHideInMenu2 = 32,                  // the debug menu leaves the option out
    kOptionFlagUserMask = 0x1FFFFFFFu,            // bits written by SetFlags
    kOptionFlagEmptyValueSet = 0x20000000u,       // SetOverrideValue gave an empty value
    kOptionFlagSetFromCommandLine = 0x40000000u,  // the current value came from the command line
};

// Type codes returned by GetType; single bits so that a mask can select several.
enum OptionType
{
    kOptionTypeBool = 1,
    kOptionTypeInt = 2,
    kOptionTypeInt16 = 4,
    kOptionTypeFloat = 8,
    kOptionTypeString = 16,
    kOptionTypeCommand = 32,
    kOptionTypeAll = 63,
};

class OptionBase
{
public:
    static const int kMaxNames = 3;

    // Registers the option with OptionManager::Get() under `name` (its menu path).
    // Two options may share a name only when their contexts differ (asserted).
    OptionBase(const char* name, void* context);
    // Unregisters the option. (Derived destructors first call the registry's
    // option-removed hook, while the option is still whole.)
    virtual ~OptionBase();                                                          // 0

    virtual const char* GetTypeName() const = 0;                                    // 1
    virtual int GetType() const = 0;                                                // 2 (OptionType)
    // Parses `value` (the text after '=', or null when the token had none) and
    // applies it as `mode` decides. `token` is the whole option token, for the log.
    // Never fails: a bad value falls back and is logged to the "Options" channel.
    virtual void SetFromString(const char* value, const char* token, OptionSource mode) = 0; // 3
    // The Get*String functions append text (at most 32 characters for numbers).
    virtual void GetSavedValueString(DebugString& out) const = 0;                   // 4
    virtual void GetDefaultValueString(DebugString& out) const = 0;                 // 5
    virtual void GetValueString(DebugString& out) const = 0;                        // 6
    // The current value's display name when the value-name list has one, else its text.
    virtual void GetDisplayString(DebugString& out) const = 0;                      // 7
    // 0 without limits, else 2 * (number of named values) + 3.
    virtual int GetNumLimitStrings() const;                                         // 8
    // Fills out[0..GetNumLimitStrings()-1]: min, max, step (empty for a list), then
    // value and name of each listed entry. False (nothing written) without limits.
    virtual bool GetLimitStrings(DebugString* out) const;                           // 9
    // True when the saved value differs from the default (strings: by pointer).
    virtual bool IsChanged() const = 0;                                             // 10
    // One step up or down, for the debug menu.
    virtual void Increment() = 0;                                                   // 11
    virtual void Decrement() = 0;                                                   // 12

    // Adds a further name (static text) in the first free slot. Asserts that no
    // registered option answers to it yet and that a slot is free.
    void AddName(const char* name);
    // Asserts that no help text was set before.
    void SetHelp(const char* text);
    // Replaces the user bits 0..28; bits 29..31 keep their values.
    void SetFlags(uint32 flags);
    uint32 GetFlags() const { return m_flags; }
    const char* GetHelp() const { return m_help; }
    // Count of names in use (0..3). GetName asserts that the index names one.
    int GetNumNames() const;
    const char* GetName(int index) const;
    void* GetContext() const { return m_context; }

    OptionBase(const OptionBase&) = delete;
    OptionBase& operator=(const OptionBase&) = delete;

protected:
    // Calls the registry's option-added or option-removed hook when set; the
    // derived constructors and destructors call them on the whole option.
    void NotifyAdded();
    void NotifyRemoved();

    const char* m_names[kMaxNames];
    const char* m_help;
    uint32 m_flags;
    void* m_context;
};
} // namespace kiv
