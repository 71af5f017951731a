#include "script/ObjectThread.h"

#include "script/NsCoreBase.h"

ObjectThread::ObjectThread(NsCoreBase* object) : m_owner(object), m_object(object)
{
    if (object)
        object->m_thread = this;
}

ObjectThread::~ObjectThread()
{
    Kill();
}

bool ObjectThread::IsAlive() const
{
    const kiv::ScriptObject* object = m_object.Get();
    return object && object->IsRunning() && !object->IsPendingDestroy();
}

void ObjectThread::Update(float dt)
{
    if (kiv::ScriptObject* object = m_object.Get())
        object->Update(dt);
}

void ObjectThread::Kill()
{
    if (m_owner && m_owner->m_thread == this)
        m_owner->m_thread = nullptr;
    m_owner = nullptr;
    m_object.Set(nullptr);
}
