// The development build's displays of health and armor: bars, numbers and
// bands above each instance, the armor drawings and the texts drawn at hits.
#include "kivObjects/HealthComponent.h"
#include "kivObjects/GeometryDebugView.h"
#include "kivCollide/CollideComponent.h"
#include "kivCollide/CollisionWorld.h"

#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/HealthData.h"
#include "kivObjects/HealthGameServices.h"
#include "kivObjects/Instance.h"
#include "kivObjects/NetManager.h"
#include "kivObjects/RigidbodyComponentManager.h"

#include "health/HealthOptions.h"

#include "kivMath/MathUtil.h"
#include "kivPhysics/RigidbodyComponent.h"
#include "kivRender/debug/DebugDraw.h"
#include "kivRender/debug/DebugRender.h"

#include <cstdio>

namespace kiv
{
using namespace health;

namespace
{
const float kBarWidth = 100.0f;
const float kBarPixels = 10.0f;
const float kArmorBarHeight = 5.0f;

uint32 Blend(uint32 a, uint32 b, float t)
{
    uint32 out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
        out |= uint32(ca + (cb - ca) * t + 0.5f) << shift;
    }
    return out;
}
} // namespace

uint32 HealthComponent::DebugBarColour(float f)
{
    if (f > 0.75f)
        return 0xBE00FF00u;
    if (f > 0.5f)
        return 0xBE00FFFFu;
    if (f > 0.25f)
        return 0xBE0040FFu;
    if (f > 0.05f)
        return 0xBE0000FFu;
    return 0xBEFFFFFFu;
}

void HealthComponent::DrawDebug()
{
    const bool bars = HealthOptions::DisplayHealthBars();
    const bool numbers = HealthOptions::DisplayHealthNumbers();
    const bool states = HealthOptions::DisplayHealthStates();
    if ((!bars && !numbers && !states) || !m_instance || !m_data)
    {
        if (HealthOptions::AnyDrawArmor() && m_instance && m_data)
            DrawArmorDebug();
        return;
    }
    // The anchor: the instance (or its physics body), raised by the bar height.
    Vector3 anchor = m_instance->position;
    if (RigidbodyComponent* rb = RigidbodyComponentManager::GetComponent(m_instance))
        anchor = rb->GetBody()->m_position;
    anchor.z += Read<float>(m_data, health::kBarHeight);
    Vector3 screen;
    MathUtil::ProjectToScreen(anchor, screen, false);
    if (!(screen.z < 200000.0f) || screen.x < 0.0f || screen.x > MathUtil::kDebugScreenWidth || screen.y < 0.0f ||
        screen.y > MathUtil::kDebugScreenHeight)
        return;
    const float x = (screen.x - kBarWidth * 0.5f) / MathUtil::kDebugScreenWidth;
    float y = screen.y / MathUtil::kDebugScreenHeight;
    const float w = kBarWidth / MathUtil::kDebugScreenWidth;
    const float h = kBarPixels / MathUtil::kDebugScreenHeight;
    const bool ignoring = IgnoresDamage(false);
    const float f = GetHealthFraction();
    const uint32 colour = ignoring ? 0xBB8888FFu : HealthComponent::DebugBarColour(f);
    DebugRender* render = DebugRender::GetInstance();
    char text[96];
    if (states && GetNumStates())
    {
        uint32 c = HealthComponent::DebugBarColour(GetStateHealthFraction());
        if (!ignoring)
            c = Blend(colour, c, GetStateHealthFraction());
        std::snprintf(text, sizeof(text), "%d %s", int(m_currentState), GetStateName(m_currentState));
        render->DrawText(x, y - 2.0f * h, c, 0, text);
    }
    if (numbers)
    {
        std::snprintf(text, sizeof(text), "%d/%d", int(m_hitPoints), int(m_maxHitPoints));
        render->DrawText(x, y - h, colour, 0, text);
    }
    if (bars)
    {
        const uint32 now = HealthComponentManager::GetNow();
        const bool cooling = int32(m_stateCooldownEnd - now) > 0;
        // During a band cooldown the bar flickers with bit 1 of the clock.
        if (!cooling || !(now & 2u))
            render->DrawFilledRect(x, y, w * f, h, colour, 0);
        y += h;
        for (uint32 r = 0; r < m_armorStateSizeCheck; ++r)
        {
            const uint8* profile = RecordAt(m_data, kProfileCount, kProfiles, kProfileBytes, r);
            for (uint32 i = 0; i < m_armorRowSizes[r]; ++i)
            {
                const uint8* def = DefinitionOf(RecordAt(profile, kProfEntryCount, kProfEntries, kArmorEntryBytes, i));
                if (!def || !Read<uint8>(def, kDefBreakable))
                    continue;
                const ArmorState& s = m_armorRows[r][i];
                const int32 full = Read<int32>(def, kDefArmorHealth);
                const float af = full > 0 ? float(s.m_health) / float(full) : 0.0f;
                const uint32 ac = ignoring ? 0xBB8888FFu : (s.m_present ? HealthComponent::DebugBarColour(af) : 0x44444444u);
                y += kArmorBarHeight / MathUtil::kDebugScreenHeight;
                render->DrawFilledRect(x, y, w * af, kArmorBarHeight / MathUtil::kDebugScreenHeight, ac, 0);
            }
        }
    }
    if (HealthOptions::AnyDrawArmor())
        DrawArmorDebug();
}

void HealthComponent::DrawArmorPrims(const uint8* profile, uint32 colour)
{
    // Each covered collision prim's geometry in the collision world; a prim
    // without one (no collision world yet) is a sphere at the instance.
    const CollideComponent* cc = m_instance->GetCollideComponent();
    uint32 count = 0;
    const HitPrim* prims = cc ? cc->GetHitPrimList(count) : nullptr;
    DebugDraw* dd = DebugDraw::GetInstance();
    for (uint32 p = 0; p < m_numPrims; ++p)
    {
        const uint32 prim = m_prims[p].m_prim;
        if (!ProfileCoversPrim(profile, prim))
            continue;
        bool drawn = false;
        for (const CollisionGeometry* g = CollisionWorld::Get().GetFirstGeometry(); g && prims; g = g->m_next)
        {
            if (prim < count && g->m_owner.m_prim == &prims[prim] && g->m_owner.m_instance == m_instance->GetHandle())
            {
                DEBUGDRAW_Geometry(g, colour, 1, true);
                drawn = true;
            }
        }
        if (!drawn)
            dd->DrawSphere(m_instance->position, 10.0f + 2.0f * float(p), colour);
    }
}

void HealthComponent::DrawArmorDebug()
{
    if (!m_instance || !m_data)
        return;
    IHealthGameServices* game = IHealthGameServices::Get();
    if (INetManager::Get()->IsStandalone() && game->GetLocalPlayerIndex(m_instance) >= 0)
    {
        float y = 0.1f;
        for (uint32 r = 0; r < m_armorStateSizeCheck; ++r)
        {
            for (uint32 i = 0; i < m_armorRowSizes[r]; ++i)
            {
                if (!m_armorRows[r][i].m_present)
                    continue;
                char text[96];
                std::snprintf(text, sizeof(text), "Armor Enabled: GroupID: %d, ArmorID: %d, RemainingHealth: %d",
                              int(r), int(i), int(m_armorRows[r][i].m_health));
                DebugRender::GetInstance()->DrawText(0.05f, y, 0xFFFF0000u, 0, text);
                y += DebugRender::GetLineHeight();
            }
        }
    }
    const bool selected = HealthOptions::DrawSelectedArmor();
    for (uint32 r = 0; r < m_armorStateSizeCheck; ++r)
    {
        const uint8* profile = RecordAt(m_data, kProfileCount, kProfiles, kProfileBytes, r);
        for (uint32 i = 0; i < m_armorRowSizes[r]; ++i)
        {
            const uint8* entry = RecordAt(profile, kProfEntryCount, kProfEntries, kArmorEntryBytes, i);
            const uint8* def = DefinitionOf(entry);
            if (!def)
                continue;
            const bool breakable = Read<uint8>(def, kDefBreakable) != 0;
            const bool present = m_armorRows[r][i].m_present != 0;
            uint32 colour = 0x88222222u;
            bool draw = selected;
            if (breakable && present)
            {
                colour = 0x5040FF80u;
                draw |= HealthOptions::DrawBreakableArmor();
            }
            else if (breakable)
            {
                colour = 0x44444444u;
                draw |= HealthOptions::DrawBrokenArmor();
            }
            else
            {
                colour = 0x504040FFu;
                draw |= HealthOptions::DrawNonbreakableArmor();
            }
            if (draw)
                DrawArmorPrims(profile, colour);
            if (selected)
            {
                const uint32 limits = Count(entry, kEntCoverageCount, kEntCoverage);
                Matrix frame;
                frame.SetTranslation(m_instance->position);
                for (uint32 k = 0; k < limits; ++k)
                {
                    const uint8* limit = ReadPtr(entry, kEntCoverage) + 12 * k;
                    const float upper = Read<float>(limit, 4) * 0.017453292f;
                    const float lower = Read<float>(limit, 8) * 0.017453292f;
                    DebugDraw::GetInstance()->DrawArc(frame, 20.0f, lower, upper,
                                                      Read<int32>(limit, 0) == 0 ? 0xFF00FFFFu : 0xFFFF00FFu);
                }
            }
            if (HealthOptions::DrawArmorOtherInfo())
                DebugDraw::GetInstance()->DrawOrientedMarker(m_instance->position + Vector3(0.0f, 0.0f, 20.0f), 5.0f,
                                                             colour, Matrix());
        }
    }
}

void HealthComponent::DrawDamageText(Instance* instance, const DamageInfo& request, uint32 colour, float size)
{
    if (!HealthOptions::AnyDamageDebug())
        return;
    KIV_UNUSED(size);
    const HealthComponent* hc = HealthComponentManager::Get(instance);
    if (!hc || colour == 0)
        colour = 0xFFFFFF00u;
    char text[64];
    if (hc && hc->m_data && Read<uint8>(hc->m_data, kUseHitReactTable))
        std::snprintf(text, sizeof(text), "%d [%s] <%s>", int(request.amount), GetDamageTypeName(request.damageType),
                      GetHitReactTypeName(request.hitReactType));
    else
        std::snprintf(text, sizeof(text), "%d [%s]", int(request.amount), GetDamageTypeName(request.damageType));
    DebugDraw::GetInstance()->DrawText(request.hitPosition, colour, text);
}
} // namespace kiv
