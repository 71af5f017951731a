#include "debug/DebugCommandLine.h"

#include "GameTracker.h"

#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Object.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/Option.h"
#include "kivSys/OptionManager.h"
#include "kivSys/String.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
void (*s_commandOutput)(const char* text) = nullptr;

void Out(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Out(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (s_commandOutput)
        s_commandOutput(text);
    else
        kiv::DebugPrintf("%s", text);
}

// Splits tokens at blanks and tabs in place.
class Tokens
{
public:
    explicit Tokens(char* text) : m_next(text) {}
    char* Next()
    {
        while (*m_next == ' ' || *m_next == '\t')
            ++m_next;
        if (!*m_next)
            return nullptr;
        char* start = m_next;
        while (*m_next && *m_next != ' ' && *m_next != '\t')
            ++m_next;
        if (*m_next)
            *m_next++ = '\0';
        return start;
    }

private:
    char* m_next;
};

typedef bool (*CommandHandler)(const char* argument, Tokens& rest, Instance* instance);

bool CommandTest(const char* argument, Tokens&, Instance* instance)
{
    if (!instance)
        return false;
    instance->position.z += argument ? float(std::atof(argument)) : 100.0f;
    return true;
}

bool CommandFind(const char* argument, Tokens&, Instance* instance)
{
    if (instance || !argument)
        return false;
    InstanceManager& instances = InstanceManager::Get();
    int found = 0;
    if (instances.IsInitialised())
    {
        for (Instance* i = instances.GetFirst(); i; i = instances.GetNext(i))
        {
            const char* name = kiv::objdata::NameOf(i->object);
            if (strcasecmp(name, argument) != 0)
                continue;
            Out("%s%d: Instance 0x%08x (object 0x%08x) uniqueIntroID=%d\n", name, int(i->objectSubID),
                unsigned(reinterpret_cast<uintptr_t>(i)), unsigned(reinterpret_cast<uintptr_t>(i->object)),
                int(i->introUniqueID));
            ++found;
        }
    }
    Out("Found %d instances with the name '%s'\n", found, argument);
    return true;
}

bool CommandSetPos(const char* argument, Tokens& rest, Instance* instance)
{
    const char* y = rest.Next();
    const char* z = y ? rest.Next() : nullptr;
    if (!instance || !argument || !y || !z)
        return false;
    instance->position.x = float(std::atof(argument));
    instance->position.y = float(std::atof(y));
    instance->position.z = float(std::atof(z));
    return true;
}

bool CommandRagDoll(const char*, Tokens&, Instance* instance)
{
    // Only a player's instance has a ragdoll to switch; players have no
    // instances yet.
    return instance && (instance->flags & Instance::kFlagPlayer) != 0;
}

bool CommandSucceeds(const char*, Tokens&, Instance*)
{
    return true;
}

bool CommandSetPlayer(const char* argument, Tokens&, Instance*)
{
    Out("Error: can't set player %s", argument ? argument : "");
    return true;
}

struct Command
{
    const char* name;
    CommandHandler handler;
    const char* usage[2];
};

const Command kCommands[] = {
    {"Test",
     &CommandTest,
     {"Usage: @ob test [height (defaults to 100.0)]\n",
      " Move instance up in the Z Axis by height as a test of CommandLine System.\n"}},
    {"Find",
     &CommandFind,
     {"Usage: find <object-name>\n", " Brief Report of resident objects of a given name\n"}},
    {"SetPos", &CommandSetPos, {"Usage: SetPos <x> <y> <z>\n", " Set the position of the instance\n"}},
    {"RagDoll", &CommandRagDoll, {"Usage: RagDoll\n", " Activates the ragdoll on the instance (player only)\n"}},
    {"RelaxCloth",
     &CommandSucceeds,
     {"Usage: RelaxCloth\n", " Iterates through multiple frames of cloth simulation on the instance\n"}},
    {"ToggleCloth",
     &CommandSucceeds,
     {"Usage: ToggleCloth <cloth section>\n", " Toggles the requested cloth section on the instance\n"}},
    {"SetPlayer", &CommandSetPlayer, {"Usage: SetPlayer <player>\n", " Sets the player character\n"}},
};

struct FlagEntry
{
    const char* name;
    kiv::uint32 GameTracker::*word;
    kiv::uint32 bit;
};
const FlagEntry kFlags[] = {
    {"collision", &GameTracker::debugFlags, GameTracker::kDebugFlagCollision},
    {"timeline", &GameTracker::debugFlags3, GameTracker::kDebugFlag3Timeline},
};

void PrintOptions()
{
    kiv::DebugString text;
    kiv::OptionManager::Get()->PrintUsage(text, kiv::kOptionTypeAll);
    Out("%s", text.CStr());
}

void PrintFlagsHelp()
{
    Out("\n**Supported Options**\n");
    PrintOptions();
    Out("\n**Supported Flags**\n");
    for (const FlagEntry& flag : kFlags)
        Out(" -%s\n", flag.name);
}

void SetFlag(const char* name, Tokens& tokens)
{
    if (!name || !*name)
    {
        PrintFlagsHelp();
        return;
    }
    if (kiv::OptionBase* option = kiv::OptionManager::Get()->FindOptionByName(name))
    {
        const char* token = tokens.Next();
        if (option->GetType() == kiv::kOptionTypeBool)
        {
            kiv::Option<bool>* flag = static_cast<kiv::Option<bool>*>(option);
            flag->Set(token ? std::atoi(token) == 1 : !flag->Get());
        }
        else if (option->GetType() == kiv::kOptionTypeInt)
        {
            kiv::Option<int>* value = static_cast<kiv::Option<int>*>(option);
            value->Set(token ? std::atoi(token) : (value->Get() == 0 ? 1 : 0));
        }
        else
            Out("%s\n", option->GetHelp() ? option->GetHelp() : "");
        return;
    }
    for (const FlagEntry& flag : kFlags)
    {
        if (std::strcmp(flag.name, name) != 0)
            continue;
        kiv::uint32& word = gameTrackerX.*(flag.word);
        const char* token = tokens.Next();
        if (token)
            word = std::atoi(token) != 0 ? (word | flag.bit) : (word & ~flag.bit);
        else
            word ^= flag.bit;
        return;
    }
    PrintFlagsHelp();
}
} // namespace

namespace DebugCommandLine
{
void SetOutput(void (*write)(const char* text))
{
    s_commandOutput = write;
}

void PrintHelp(const char* subject)
{
    if (!subject || !*subject)
    {
        Out("\n**Supported Options**\n");
        PrintOptions();
        Out("\n**Supported Prefixes**\n");
        Out(" ? <CommandName>\n");
        Out(" @ <ObjectName>\n");
        Out(" - <FlagName>\n");
        Out("\n**Supported Commands**\n");
        for (const Command& command : kCommands)
            Out("%s\n", command.name);
        Out("Use '?' to display this command list...\n\n");
        return;
    }
    if (strcasecmp(subject, "flags") == 0)
    {
        PrintFlagsHelp();
        return;
    }
    for (const Command& command : kCommands)
    {
        if (strcasecmp(command.name, subject) == 0)
        {
            Out("%s", command.usage[0]);
            Out("%s", command.usage[1]);
            return;
        }
    }
    Out("Unkown command '%s'\n", subject);
    Out("Use '?' for more help\n");
}

Instance* FindInstanceByName(const char* text)
{
    if (!text)
        return nullptr;
    char name[128];
    size_t n = 0;
    while (text[n] && !std::isdigit(static_cast<unsigned char>(text[n])) && n + 1 < sizeof(name))
    {
        name[n] = text[n];
        ++n;
    }
    name[n] = '\0';
    const int number = std::isdigit(static_cast<unsigned char>(text[n])) ? std::atoi(text + n) : 0;
    InstanceManager& instances = InstanceManager::Get();
    if (!instances.IsInitialised())
        return nullptr;
    for (Instance* i = instances.GetFirst(); i; i = instances.GetNext(i))
    {
        if (i->objectSubID == number && strcasecmp(kiv::objdata::NameOf(i->object), name) == 0)
            return i;
    }
    return nullptr;
}

void Run(const char* source)
{
    if (!source || !*source)
    {
        PrintHelp(nullptr);
        return;
    }
    Out("> %s\n", source);
    char text[512];
    std::snprintf(text, sizeof(text), "%s", source);
    for (char* p = text; *p; ++p)
        *p = char(std::tolower(static_cast<unsigned char>(*p)));
    Tokens tokens(text);
    char* first = tokens.Next();
    if (!first)
        return;
    if (first[0] == '-')
    {
        const char* name = first[1] ? first + 1 : tokens.Next();
        SetFlag(name, tokens);
        return;
    }
    if (first[0] == '?')
    {
        PrintHelp(first[1] ? first + 1 : tokens.Next());
        return;
    }
    Instance* instance = nullptr;
    const char* commandName = first;
    if (first[0] == '@')
    {
        const char* instanceName = first[1] ? first + 1 : tokens.Next();
        instance = FindInstanceByName(instanceName);
        commandName = tokens.Next();
        if (!commandName)
        {
            Out("CommandLine Error: Can't Parse Command Line!\n");
            Out("Use '?' for Help...\n");
            return;
        }
    }
    for (const Command& command : kCommands)
    {
        if (strcasecmp(command.name, commandName) != 0)
            continue;
        const char* argument = tokens.Next();
        if (!command.handler(argument, tokens, instance))
            PrintHelp(command.name);
        return;
    }
    PrintHelp(commandName);
}

int Execute(const kiv::SkarnGuiMsg* header, const void* payload)
{
    if (!header || header->id != kMessageId)
        return kiv::kGUICallbackNotMine;
    char text[512];
    const kiv::uint32 length = payload ? header->length : 0;
    const kiv::uint32 take = length < sizeof(text) - 1 ? length : kiv::uint32(sizeof(text) - 1);
    if (take)
        std::memcpy(text, payload, take);
    text[take] = '\0';
    Run(text);
    return kiv::kGUICallbackHandled;
}
} // namespace DebugCommandLine
