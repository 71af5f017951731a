#include "core/object/ObjBase.h"

ObjBase::ObjBase() : m_isUsed(0), m_isInDestroyList(0), m_typeIndex(0), m_next(nullptr), m_prev(nullptr)
{
}

ObjBase::~ObjBase()
{
}
