#pragma once
// kiv::ScriptVuvStructRef: a counted reference to a design-data struct, the
// value behind STRUCT_REF script values. A new one holds no data.

#include "kivSys/RCObject.h"

namespace kiv
{
class ScriptVuvStructRef : public RCObject
{
public:
    ScriptVuvStructRef() : m_data(nullptr) {}

    const void* GetData() const { return m_data; }
    void SetData(const void* data) { m_data = data; }

private:
    const void* m_data;
};
} // namespace kiv
