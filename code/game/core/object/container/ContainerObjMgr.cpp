#include "core/object/container/ContainerObjMgr.h"

#include "core/object/container/SimpleHashMap.h"
#include "core/object/container/SimpleLinkedList.h"

#include "kivSys/Alloc.h"

ContainerObjMgr* ContainerObjMgr::s_instance = nullptr;

namespace
{
const ObjTypeRow kContainerObjTypes[] = {
    OBJ_TYPE_ROW(ContainerObjMgr::kObjSimpleHashMapNode, SimpleHashMapNode),
    OBJ_TYPE_ROW(ContainerObjMgr::kObjSimpleLinkedListNode, SimpleLinkedListNode),
    OBJ_TYPE_END(),
};
} // namespace

ContainerObjMgr::ContainerObjMgr() : SystemObjMgr(kContainerObjTypes)
{
}

ContainerObjMgr::~ContainerObjMgr()
{
}

ContainerObjMgr* ContainerObjMgr::GetInstance()
{
    if (!s_instance)
        s_instance = KIV_NEW(ContainerObjMgr, GetFreelistMemTag());
    return s_instance;
}

void ContainerObjMgr::Destroy()
{
    ContainerObjMgr* mgr = s_instance;
    s_instance = nullptr;
    KIV_DELETE(mgr);
}
