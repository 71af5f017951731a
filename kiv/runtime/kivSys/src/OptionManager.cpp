#include "kivSys/OptionManager.h"

#include "kivSys/Assert.h"
#include "OptionInternal.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kiv
{
uint32 GetOptionsMemTag()
{
    // Registered on first use: options are built by static initialisers that may
    // run before the module's own registrations.
    static const uint32 s_tag = Alloc::AddMemTag("kivSys/Options");
    return s_tag;
}

OptionManager* OptionManager::Get()
{
    // Built by the first option's constructor (during static initialisation), so
    // its destructor runs after every option registered later is gone.
    static OptionManager s_manager;
    return &s_manager;
}

OptionManager::OptionManager()
    : m_log("Options", &g_defaultLog, TraceLog::kOff),
      m_options(GetOptionsMemTag()),
      m_unknownOptions(GetOptionsMemTag()),
      m_fileName(),
      m_onUserSyntax(nullptr),
      m_onPostModifyCallbacks(),
      m_onOptionAdded(nullptr),
      m_onOptionRemoved(nullptr),
      m_onOptionLimitsChanged(nullptr),
      m_hadSingleDash(false),
      m_didRemoveOptions(false)
{
    OptionInternal::LinkSysRegistrations();
}

OptionManager::~OptionManager()
{
    KIV_ASSERT(m_options.empty());
    // Members release the file name, the unknown options and any option nodes left.
}

OptionBase* OptionManager::FindOptionByName(const char* name) const
{
    KIV_ASSERT(name != 0);
    if (!name)
        return nullptr;
    for (SList<OptionBase*>::const_iterator it = m_options.begin(); it != m_options.end(); ++it)
    {
        OptionBase* option = *it;
        const int numNames = option->GetNumNames();
        for (int i = 0; i < numNames; ++i)
        {
            if (OptionInternal::NamesEqual(option->GetName(i), name))
                return option;
        }
    }
    return nullptr;
}

void OptionManager::AddOption(OptionBase* option)
{
    const int numNames = option->GetNumNames();
    for (SList<OptionBase*>::const_iterator it = m_options.begin(); it != m_options.end(); ++it)
    {
        OptionBase* pOther = *it;
        const int otherNames = pOther->GetNumNames();
        for (int i = 0; i < numNames; ++i)
        {
            for (int j = 0; j < otherNames; ++j)
            {
                if (OptionInternal::NamesEqual(option->GetName(i), pOther->GetName(j)))
                    KIV_ASSERT(option->GetContext() != pOther->GetContext());
            }
        }
    }
    const bool added = m_options.push_front(option);
    KIV_VERIFY(added);
}

void OptionManager::RemoveOption(OptionBase* option)
{
    m_didRemoveOptions = true;
    bool removed = false;
    for (SList<OptionBase*>::iterator it = m_options.begin(); it != m_options.end(); ++it)
    {
        if (*it == option)
        {
            m_options.erase_after(it);
            removed = true;
            break;
        }
    }
    KIV_ASSERT(removed);
}

void OptionManager::SetOnOptionAdded(OptionCallback callback)
{
    KIV_ASSERT(m_onOptionAdded == 0);
    m_onOptionAdded = callback;
}

void OptionManager::SetOnOptionRemoved(OptionCallback callback)
{
    KIV_ASSERT(m_onOptionRemoved == 0);
    m_onOptionRemoved = callback;
}

void OptionManager::SetOnOptionLimitsChanged(OptionCallback callback)
{
    KIV_ASSERT(m_onOptionLimitsChanged == 0);
    m_onOptionLimitsChanged = callback;
}

void OptionManager::SetOnUserSyntax(UserSyntaxCallback callback)
{
    KIV_ASSERT(m_onUserSyntax == 0 || !callback);
    m_onUserSyntax = callback;
}

void OptionManager::RegisterOnPostModify(OptionCallback callback)
{
    for (int i = 0; i < kMaxPostModifyCallbacks; ++i)
    {
        if (!m_onPostModifyCallbacks[i])
        {
            m_onPostModifyCallbacks[i] = callback;
            return;
        }
    }
    KIV_ASSERT_MSG(false, "Trying to register too many OnPostModify callbacks.");
}

void OptionManager::NotifyPostModify(OptionBase* option)
{
    for (int i = 0; i < kMaxPostModifyCallbacks; ++i)
    {
        if (m_onPostModifyCallbacks[i])
            m_onPostModifyCallbacks[i](option);
    }
}

void OptionManager::PrintUsage(DebugString& out, int typeMask) const
{
    for (SList<OptionBase*>::const_iterator it = m_options.begin(); it != m_options.end(); ++it)
    {
        const OptionBase* option = *it;
        if ((option->GetType() & typeMask) == 0)
            continue;
        const bool isText = option->GetType() == kOptionTypeString;
        const int numNames = option->GetNumNames();
        out.Append("    ");
        if (numNames > 1)
            out.Append("[");
        for (int i = 0; i < numNames; ++i)
        {
            if (i > 0)
                out.Append("|");
            out.Append("-");
            out.Append(option->GetName(i));
        }
        if (numNames > 1)
            out.Append("]");
        out.Append("=<");
        out.Append(option->GetTypeName());
        out.Append("> ");
        out.Append(" [=");
        if (isText)
            out.Append("\"");
        option->GetDefaultValueString(out);
        if (isText)
            out.Append("\"");
        out.Append("]");
        if (option->GetHelp())
        {
            out.Append("    ");
            out.Append(option->GetHelp());
        }
        out.Append("\n");
    }
}

namespace
{
// Appends `text` so that the option syntax reads it back whole: every double
// quote doubled, and the text wrapped in double quotes when it holds white
// space, '?' or '#', which would end the token. Other texts come out unchanged.
void AppendToken(DebugString& out, const char* text)
{
    if (!text)
        return;
    bool needsQuotes = false;
    for (const char* c = text; *c && !needsQuotes; ++c)
        needsQuotes = isspace(static_cast<unsigned char>(*c)) || *c == '?' || *c == '#';
    const char* c = text;
    if (needsQuotes)
    {
        // A quote right after the opening one would pair with it into a literal
        // quote, so leading quotes go before it (doubled quotes read the same
        // outside quotes).
        for (; *c == '"'; ++c)
            out.Append("\"\"");
        out.Append("\"");
    }
    const char* run = c;
    for (; *c; ++c)
    {
        if (*c == '"')
        {
            // Up to and including the quote, then the quote once more.
            out.Append(run, static_cast<int32>(c + 1 - run));
            out.Append("\"");
            run = c + 1;
        }
    }
    out.Append(run);
    if (needsQuotes)
        out.Append("\"");
}

// "-name=value\n"
void AppendOptionLine(DebugString& text, const char* name, const DebugString& value)
{
    text.Append("-");
    AppendToken(text, name);
    text.Append("=");
    // A value is written as is unless the syntax would split or cut it: texts
    // with spaces (paths, sentences) must come back whole from the file.
    AppendToken(text, value.CStr());
    text.Append("\n");
}
} // namespace

void OptionManager::WriteOptions(bool writeUnknown, const char* path, bool all)
{
    KIV_ASSERT(!m_didRemoveOptions);
    if (!path)
        path = m_fileName.CStr();

    FILE* file = fopen(path, "w");
    if (!file)
    {
        OptionInternal::Log("Could not open file '%s' for writing (%s)", path, strerror(errno));
        return;
    }

    DebugString text;
    for (SList<OptionBase*>::const_iterator it = m_options.begin(); it != m_options.end(); ++it)
    {
        const OptionBase* option = *it;
        if (!all && !option->IsChanged())
            continue;
        DebugString value;
        if (all)
            option->GetValueString(value);
        else
            option->GetSavedValueString(value);
        AppendOptionLine(text, option->GetName(0), value);
    }
    if (writeUnknown)
    {
        for (SList<UnknownOption>::const_iterator it = m_unknownOptions.begin(); it != m_unknownOptions.end(); ++it)
            AppendOptionLine(text, it->name.CStr(), it->value);
    }

    const size_t size = static_cast<size_t>(text.Length());
    if (fwrite(text.CStr(), 1, size, file) < size)
        OptionInternal::Log("Could not write to file '%s' (%s)", path, strerror(errno));
    if (fclose(file) != 0)
        OptionInternal::Log("Could not write to file '%s' (%s)", path, strerror(errno));
}
} // namespace kiv
