#include "core/object/ObjBase.h"

ObjBase::~ObjBase()
{
}
