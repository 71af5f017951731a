#include "kivWorld/scene/UnitGraphics.h"

#include "kivWorld/SceneLayer.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/WorldOptions.h"
#include "kivWorld/scene/TerrainCallback.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/UnitData.h"

#include "kivRender/common/CommonRenderDevice.h"
#include "kivRender/debug/DebugRender.h"
#include "kivScene/Scene.h"
#include "kivSys/Assert.h"
#include "kivSys/Option.h"

#include <cmath>
#include <cstdio>

namespace kiv
{
namespace
{
IUnitGraphicsRenderer* s_renderer = nullptr;

Option<bool>& DisableGraphicsOverrides()
{
    static Option<bool> s_option("kivRender/Overrides/Disable Graphics Overrides", false);
    return s_option;
}

Option<bool>& ViewDeferredLightOverlap()
{
    static Option<bool> s_option("kivRender/View Deferred Light Overlap", false);
    return s_option;
}

const bool s_unitGraphicsOptions = (DisableGraphicsOverrides(), ViewDeferredLightOverlap(), true);

enum : uint32
{
    kYellow = 0xFFFFFF00u,
    kWhite = 0xFFFFFFFFu,
};

uint32 s_debugLines = 0;

void DebugLine(uint32 colour, const char* format, double value)
{
    char line[160];
    std::snprintf(line, sizeof(line), format, value);
    DebugRender::GetInstance()->DrawText(0.05f, 0.3f + 0.02f * float(s_debugLines++), colour, 0, line);
}

void DebugLine(uint32 colour, const char* format, double value, const char* name, int count)
{
    char line[256];
    std::snprintf(line, sizeof(line), format, value, name, count);
    DebugRender::GetInstance()->DrawText(0.05f, 0.3f + 0.02f * float(s_debugLines++), colour, 0, line);
}

struct Look
{
    UnitFog fog;
    Vector3 ambient, secondary;
    Vector3 rim, rim2, rim3;
    Vector3 coefficients[9];
};

Look LookOf(const StreamUnit* u, float w)
{
    Look l;
    l.fog = STREAM_GetUnitFog(u);
    const GraphicsData* g = u->graphicsData ? u->graphicsData : &u->level->unitData->defaultGraphics;
    l.ambient = Vector3(g->ambient[0], g->ambient[1], g->ambient[2], 0.0f) * g->ambientIntensity;
    l.secondary = g->hasSecondary ? Vector3(g->secondary[0], g->secondary[1], g->secondary[2], 0.0f) * g->secondaryIntensity
                                  : l.ambient * 0.5f;
    l.rim = Vector3(g->rimColour[0], g->rimColour[1], g->rimColour[2], 0.0f);
    l.rim2 = Vector3(g->rim2, g->rim1, 0.0f, 0.0f);
    l.rim3 = Vector3(g->rim6, g->rim5, g->rim4, g->rim3);
    for (uint32 k = 0; k < 9; ++k)
        l.coefficients[k] = Vector3(g->coefficients[k][0], g->coefficients[k][1], g->coefficients[k][2], 0.0f) *
                            (g->coefficientScale * w);
    l.fog.red *= w;
    l.fog.green *= w;
    l.fog.blue *= w;
    l.fog.fogNear *= w;
    l.fog.fogFar *= w;
    l.fog.farDistance *= w;
    l.ambient = l.ambient * w;
    l.secondary = l.secondary * w;
    l.rim = l.rim * w;
    l.rim2 = l.rim2 * w;
    l.rim3 = l.rim3 * w;
    return l;
}

void Splits(const UnitData* d, float far, float* s)
{
    const int32 n = d->shadowSplitCount;
    const bool absolute = d->splitsAbsolute != 0;
    s[0] = ComputePSSMDistance(d->splits[0], far, absolute);
    s[1] = n >= 2 ? ComputePSSMDistance(d->splits[1], far, absolute) : s[0];
    s[2] = n >= 3 ? ComputePSSMDistance(d->splits[2], far, absolute) : s[1];
    s[3] = n >= 4 ? ComputePSSMDistance(d->splits[3], far, absolute) : s[2];
}

float EasedWeight(const GraphicsOverrideState& o)
{
    const float p = o.ease != 0 ? ApplyEaseCurve(o.progress, o.ease) : o.progress;
    return (1.0f - p) * o.startWeight + p * o.endWeight;
}
} // namespace

void STREAM_SetUnitGraphicsRenderer(IUnitGraphicsRenderer* renderer)
{
    s_renderer = renderer;
}

float ApplyEaseCurve(float t, int32 ease)
{
    const float pi = 3.14159265f;
    switch (ease)
    {
    case 1:
        return 1.0f - std::cos(t * pi * 0.5f);
    case 2:
        return std::sin(t * pi * 0.5f);
    case 3:
        return 0.5f - 0.5f * std::cos(t * pi);
    case 4:
        return t * t * (3.0f - 2.0f * t);
    default:
        return t;
    }
}

UnitFog STREAM_GetUnitFog(const StreamUnit* u)
{
    UnitFog f = {};
    if (u->fogOverride)
    {
        f.red = u->fogColour[0];
        f.green = u->fogColour[1];
        f.blue = u->fogColour[2];
        f.fogNear = u->fogNear;
        f.farDistance = u->farDistance;
        f.fogFar = u->fogFar != 0.0f ? u->fogFar : u->farDistance;
    }
    else if (const UnitData* d = u->level ? u->level->unitData : nullptr)
    {
        f.red = d->fogColour[0];
        f.green = d->fogColour[1];
        f.blue = d->fogColour[2];
        f.fogNear = d->fogNear;
        f.farDistance = d->farDistance;
        f.fogFar = d->fogFar != 0.0f ? d->fogFar : d->farDistance;
    }
    if (f.fogFar <= f.fogNear)
        f.fogNear = f.fogFar - 1.0f;
    return f;
}

void STREAM_UpdateUnitGraphics(Instance* instance)
{
    (void)s_unitGraphicsOptions;
    StreamUnit* main = ComputeUnitBlendWeights(instance);
    if (!main || !main->level || !main->level->unitData)
        return;
    s_debugLines = 0;
    const bool showPSSM = WorldOptions::ShowPSSMDistanceCalculation().Get();
    const bool showWeights = WorldOptions::ShowUnitBlendWeights().Get();
    const float w = main->blendWeight;
    Look look = LookOf(main, w);
    KIV_ASSERT_MSG(main->HasTranslation(), "HasTranslation()");
    const GraphicsData* mg = main->graphicsData ? main->graphicsData : &main->level->unitData->defaultGraphics;
    if (s_renderer && main->HasTranslation())
        s_renderer->BlendUnitRenderSettings(mg->renderSettings, w, main->GetTranslation());
    const UnitData* md = main->level->unitData;
    float s[4];
    Splits(md, look.fog.farDistance, s);
    if (showPSSM)
    {
        DebugLine(kYellow, "[main unit] blend weight: %01.2f\n", double(w));
        for (uint32 i = 0; i < 4; ++i)
        {
            char format[64];
            std::snprintf(format, sizeof(format), "[main unit] PSSM distance %u: %%01.2f\n", i + 1);
            DebugLine(kYellow, format, double(s[i]));
        }
    }
    for (float& v : s)
        v *= w;
    int32 largest = md->shadowSplitCount;
    if (showWeights)
        DebugLine(kYellow, "blend weight: %01.2f for main unit %s [NumShadowMaps=%d]\n", double(w), main->name,
                  int(md->shadowSplitCount));
    const Terrain* t = main->level->terrain;
    for (uint32 i = 0; t && i < t->numStreamPortals; ++i)
    {
        StreamUnit* u = t->streamPortals[i].destination;
        if (!u || u->blendWeight <= 0.0f || !u->level || !u->IsLoaded() || !(u->unitFlags & StreamUnit::kInitFinished) ||
            !u->level->unitData)
            continue;
        const float wu = u->blendWeight;
        const Look l = LookOf(u, wu);
        look.fog.red += l.fog.red;
        look.fog.green += l.fog.green;
        look.fog.blue += l.fog.blue;
        look.fog.fogNear += l.fog.fogNear;
        look.fog.fogFar += l.fog.fogFar;
        look.fog.farDistance += l.fog.farDistance;
        look.ambient += l.ambient;
        look.secondary += l.secondary;
        look.rim += l.rim;
        look.rim2 += l.rim2;
        look.rim3 += l.rim3;
        for (uint32 k = 0; k < 9; ++k)
            look.coefficients[k] += l.coefficients[k];
        KIV_ASSERT_MSG(u->HasTranslation(), "HasTranslation()");
        const GraphicsData* ug = u->graphicsData ? u->graphicsData : &u->level->unitData->defaultGraphics;
        if (s_renderer && u->HasTranslation())
            s_renderer->BlendUnitRenderSettings(ug->renderSettings, wu, u->GetTranslation());
        float tu[4];
        Splits(u->level->unitData, STREAM_GetUnitFog(u).farDistance, tu);
        if (showPSSM)
        {
            DebugLine(kYellow, "[blend unit] blend weight: %01.2f\n", double(wu));
            for (uint32 k = 0; k < 4; ++k)
            {
                char format[64];
                std::snprintf(format, sizeof(format), "[blend unit] PSSM distance %u: %%01.2f\n", k + 1);
                DebugLine(kYellow, format, double(tu[k]));
            }
        }
        for (uint32 k = 0; k < 4; ++k)
            s[k] += wu * tu[k];
        if (u->level->unitData->shadowSplitCount > largest)
            largest = u->level->unitData->shadowSplitCount;
        if (showWeights)
            DebugLine(kWhite, "blend weight: %01.2f for connected unit %s [NumShadowMaps=%d]\n", double(wu), u->name,
                      int(u->level->unitData->shadowSplitCount));
    }
    // Rim overrides, priority 3 first: 0 is laid on top.
    for (int32 priority = 3; priority >= 0; --priority)
    {
        KIV_ASSERT_MSG(priority >= 0 && priority < 4, "priority >= 0 && priority < kNumOverridePriorities");
        if (DisableGraphicsOverrides().Get() || ViewDeferredLightOverlap().Get() || !s_renderer)
            break;
        RimOverrideState* o = s_renderer->GetRimOverride(priority);
        if (!o || !o->active)
            continue;
        const float ow = EasedWeight(*o);
        if (ow <= 0.0f)
        {
            if (o->progress == 1.0f)
                o->active = false;
            continue;
        }
        look.rim = Vector3(o->rimColour[0], o->rimColour[1], o->rimColour[2], 0.0f) * ow + look.rim * (1.0f - ow);
        look.rim2 = Vector3(o->rim2, o->rim1, 0.0f, 0.0f) * ow + look.rim2 * (1.0f - ow);
        look.rim3 = Vector3(o->rim6, o->rim5, o->rim4, o->rim3) * ow + look.rim3 * (1.0f - ow);
    }
    int32 count = largest;
    ShadowSplitOverride split;
    if (s_renderer && s_renderer->GetShadowSplitOverride(&split))
    {
        const int32 m = split.count;
        const float far = look.fog.farDistance;
        float o[4];
        o[0] = ComputePSSMDistance(split.distances[0], far, split.absolute);
        o[1] = m > 1 ? ComputePSSMDistance(split.distances[1], far, split.absolute) : o[0];
        o[2] = m >= 3 ? ComputePSSMDistance(split.distances[2], far, split.absolute) : o[1];
        o[3] = m >= 4 ? ComputePSSMDistance(split.distances[3], far, split.absolute) : o[2];
        if (showPSSM)
            DebugLine(kYellow, "[OVERRIDE] override weight: %01.2f\n", double(split.weight));
        for (uint32 k = 0; k < 4; ++k)
            s[k] = split.weight * o[k] + (1.0f - split.weight) * s[k];
        count = split.weight == 1.0f ? m : (m > largest ? m : largest);
    }
    if (Scene* scene = SceneLayer::GetScene())
        if (CommonRenderDevice* device = scene->GetRenderDevice())
            device->SetShadowSplits(count, s[0], s[1], s[2], s[3]);
    if (showPSSM)
    {
        char line[64];
        std::snprintf(line, sizeof(line), "[final] numSplits: %d\n", int(count));
        DebugRender::GetInstance()->DrawText(0.05f, 0.3f + 0.02f * float(s_debugLines++), kYellow, 0, line);
        for (uint32 k = 0; k < 4; ++k)
        {
            char format[64];
            std::snprintf(format, sizeof(format), "[final] PSSM distance %u: %%01.2f\n", k + 1);
            DebugLine(kYellow, format, double(s[k]));
        }
    }
    if (!s_renderer)
        return;
    s_renderer->SetAmbientColour(look.ambient);
    s_renderer->SetSecondaryAmbientColour(look.secondary);
    s_renderer->SetRimRenderData(look.rim, look.rim2, look.rim3);
    s_renderer->SetFogColour(Vector3(look.fog.red, look.fog.green, look.fog.blue, 1.0f));
    s_renderer->SetFog(1, Vector3(look.fog.red, look.fog.green, look.fog.blue, 0.0f), look.fog.fogNear, look.fog.fogFar);
    s_renderer->SetFarPlane(look.fog.farDistance);
    s_renderer->SetAmbientCoefficients(look.coefficients);
}
} // namespace kiv
