#pragma once
// ContainerObjMgr: the pools of the nodes of the game's small containers
// (SimpleHashMap, SimpleLinkedList). Created on first use; deleted by the core
// systems' release; updated once per frame by the core systems' update.

#include "core/object/SystemObjMgr.h"

class ContainerObjMgr : public SystemObjMgr
{
public:
    enum
    {
        kObjSimpleHashMapNode = 0,
        kObjSimpleLinkedListNode = 1,
    };

    // The manager, created on first call.
    static ContainerObjMgr* GetInstance();
    // The manager or null; never creates it.
    static ContainerObjMgr* Get() { return s_instance; }
    // Deletes the manager (its pooled nodes go with it).
    static void Destroy();

    ContainerObjMgr();
    ~ContainerObjMgr() override;

private:
    static ContainerObjMgr* s_instance;
};
