#pragma once
// What the package builder knows about a laid-out type that its derived
// types and the references of other types need.

#include "contentwriter/ScriptPackageBuilder.h"

namespace kiv
{
namespace content
{
// A function body of some type of the builder: its index in that type's
// function records (-1: none).
struct ScriptFuncRef
{
    std::string m_type;
    int32_t m_index = -1;
    bool m_explicit = false; // defined for this very state, not taken from the default
};

struct ScriptPackageBuilder::TypeInfo
{
    struct Proto
    {
        std::string m_type; // declaring type
        uint32_t m_index;   // in its prototype records
        uint16_t m_vtable;
    };

    bool m_done = false;
    uint32_t m_depth = 0;
    std::vector<std::string> m_states; // [0] is the default state ("")
    std::vector<ScriptFuncRef> m_stateBodies;
    std::vector<std::vector<ScriptFuncRef>> m_vtables;
    std::map<std::string, Proto> m_protos;            // by lower-case name, own and inherited
    std::map<std::string, uint16_t> m_memberOffsets;  // own and inherited
    std::map<std::string, std::string> m_structOwner; // struct name -> declaring type
    uint16_t m_instanceSize = 0;
    uint16_t m_instanceAlign = 4;
};
} // namespace content
} // namespace kiv
