#pragma once
// The pooled records of the event system: a message (Msg) and a pending
// listener removal (DeferredUnRegister), pool types 13 and 14 of EventSysObjMgr.

#include "core/event/SafePayloadBlock.h"

#include "kivScript/GlobalEnum.h"

struct EventCallbackRecord;

class Msg final : public ObjBase
{
public:
    Msg() : m_senderValue(0), m_payload(nullptr), m_introUniqueIDFilter(0), m_payloadSize(0), m_payloadData(nullptr) {}
    void OnAlloc() override
    {
        m_senderValue = 0;
        m_payload = nullptr;
        m_introUniqueIDFilter = 0;
        m_payloadSize = 0;
        m_payloadData = nullptr;
    }

    // The payload's data, or null without one.
    void* GetData() const { return m_payloadData; }
    // Bytes the sender gave (0 without payload); the block may be larger.
    kiv::uint32 GetDataSize() const { return m_payloadSize; }
    ISafePayloadBlock* GetPayload() const { return m_payload; }
    kiv::uint32 GetSenderValue() const { return m_senderValue; }
    kiv::uint32 GetIntroUniqueIDFilter() const { return m_introUniqueIDFilter; }

    // Low half of the 64-bit value given to the send.
    kiv::uint32 m_senderValue;
    ISafePayloadBlock* m_payload;
    // The target instance's intro unique id, 0 without one.
    kiv::uint32 m_introUniqueIDFilter;
    // The size given to CreateMsg, so that receivers of outside data (the
    // remote command channel) can check a text's terminator within it.
    kiv::uint32 m_payloadSize;
    // The payload block's GetData(), kept so that readers need no virtual call.
    void* m_payloadData;
};

class DeferredUnRegister final : public ObjBase
{
public:
    enum
    {
        kAllEvents = 1,
        kImmediate = 2,
    };
    DeferredUnRegister() : m_flags(0), m_record(nullptr), m_introUniqueIDFilter(0) {}
    void OnAlloc() override
    {
        m_record = nullptr;
        m_eventId.Reset();
    }
    void OnFree() override { m_record = nullptr; }

    kiv::uint8 m_flags;
    EventCallbackRecord* m_record;
    kiv::GlobalEnum m_eventId;
    kiv::uint32 m_introUniqueIDFilter;
};
