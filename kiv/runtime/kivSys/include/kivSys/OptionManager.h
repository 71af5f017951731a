#pragma once
// kiv::OptionManager: the process-wide option registry. Options register
// themselves while static initialisers run; the registry finds them by any of
// their names (ASCII case ignored), sets them from option text (the command line,
// the argument file and the PC tool link), notifies observers, prints the usage
// text and writes changed options back as option text.
//
// Option text syntax (one syntax for every source):
//   -name            the option without a value (bool: true; others: empty value)
//   -name=value      the option with a value text
//   "-a b=c d"       double quotes group text with spaces; "" is one literal quote
//   # comment        up to the end of the line (only where a token may start)
// Separators are white space and '?'. Tokens that do not start with '-' (and every
// token after a lone "-") are user syntax, handed to the SetOnUserSyntax callback.
// Parsing never fails: unknown names, bad formats and bad values are logged to the
// "Options" trace channel and skipped or replaced by the default.
//
// No lock: options are registered during static initialisation and parsed and set
// on the main thread.

#include "kivSys/OptionBase.h"
#include "kivSys/SList.h"
#include "kivSys/String.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
class OptionManager
{
public:
    static const int kMaxPostModifyCallbacks = 10;

    typedef void (*OptionCallback)(OptionBase* option);
    // Receives a token that is not an option; false stops the parse.
    typedef bool (*UserSyntaxCallback)(const char* token);
    // An option name of argument-file text that matched no registered option.
    struct UnknownOption
    {
        DebugString name;
        DebugString value;
    };

    // The registry; created on the first call, destroyed at exit.
    static OptionManager* Get();

    // The newest registered option one of whose names equals `name` ignoring
    // ASCII case; null if none (or when name is null, which is asserted).
    OptionBase* FindOptionByName(const char* name) const;
    // Called by the OptionBase constructor and destructor. AddOption asserts that
    // no registered option with the same context shares a name with `option`.
    void AddOption(OptionBase* option);
    void RemoveOption(OptionBase* option);

    // Hooks of the PC tool link; each can be set once (asserted).
    void SetOnOptionAdded(OptionCallback callback);
    void SetOnOptionRemoved(OptionCallback callback);
    void SetOnOptionLimitsChanged(OptionCallback callback);
    OptionCallback GetOnOptionAdded() const { return m_onOptionAdded; }
    OptionCallback GetOnOptionRemoved() const { return m_onOptionRemoved; }
    OptionCallback GetOnOptionLimitsChanged() const { return m_onOptionLimitsChanged; }

    // Installs (or with null, clears) the user-syntax callback.
    void SetOnUserSyntax(UserSyntaxCallback callback);
    // Adds an observer of every option change, in the first free of
    // kMaxPostModifyCallbacks slots; asserts (and drops it) when all are taken.
    void RegisterOnPostModify(OptionCallback callback);
    // Calls every registered observer in registration order.
    void NotifyPostModify(OptionBase* option);

    // Appends one usage line per registered option (newest first) whose type is
    // in `typeMask` (OptionType bits):
    //     [-name|-other]=<type>  [=default]    help
    void PrintUsage(DebugString& out, int typeMask) const;
    // Writes "-name=value" lines to `path` (null: the last file given to
    // ParseFile): every option with `all` (current values), else the changed ones
    // (saved values); with `writeUnknown` also the remembered unknown options.
    // Names and values are quoted where the syntax needs it, so ParseFile reads
    // them back whole. Asserts that no option was removed since start-up.
    // Failures to open or write are logged; nothing else changes.
    void WriteOptions(bool writeUnknown, const char* path, bool all);

    // Tokenizes option text and handles each token with ParseOption; stops early
    // only when the user-syntax callback refuses a token.
    void ParseCommandLine(const char* str, OptionSource source);
    // Handles one token; false means stop parsing.
    bool ParseOption(const char* opt, OptionSource source);
    // Handles argv[1..argc-1] as one token each (no splitting, unquoting or
    // comments), with kOptionSourceCommandLine.
    void ParseArgs(int argc, const char* const* argv);
    // Remembers `path` as the default file of WriteOptions, reads the whole file
    // and parses it as argument-file text (kOptionSourceLive when `live`).
    // A file that cannot be read is logged and changes nothing.
    void ParseFile(const char* path, bool live);

    // Registered options, newest first.
    const SList<OptionBase*>& GetOptions() const { return m_options; }
    // Unknown options of argument-file text, newest first.
    const SList<UnknownOption>& GetUnknownOptions() const { return m_unknownOptions; }
    const DebugString& GetFileName() const { return m_fileName; }
    // The "Options" trace channel every parse and set message goes to.
    TraceLog& GetLog() { return m_log; }
    int GetLogId() const { return m_log.GetIndex(); }

private:
    OptionManager();
    ~OptionManager();
    OptionManager(const OptionManager&) = delete;
    OptionManager& operator=(const OptionManager&) = delete;

    TraceLog m_log;
    SList<OptionBase*> m_options;
    SList<UnknownOption> m_unknownOptions;
    DebugString m_fileName;
    UserSyntaxCallback m_onUserSyntax;
    OptionCallback m_onPostModifyCallbacks[kMaxPostModifyCallbacks];
    OptionCallback m_onOptionAdded;
    OptionCallback m_onOptionRemoved;
    OptionCallback m_onOptionLimitsChanged;
    bool m_hadSingleDash;
    bool m_didRemoveOptions;

    // Lets the tests put the process-wide hooks back after exercising them.
    friend class OptionManagerTestAccess;
};

// The memory tag "kivSys/Options" (registered on first use): option limits
// records, option value copies and the registry's lists.
uint32 GetOptionsMemTag();
} // namespace kiv
