#include "WorldFixture.h"

#include "kivWorld/ZoneLoader.h"

#include "kivResource/Resolve.h"
#include "kivSys/TraceLog.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using test::WorldFixture;

class ZoneTest : public WorldFixture
{
protected:
    void TearDown() override
    {
        ZONE_Unload();
        ZONE_SetName("");
        WorldFixture::TearDown();
    }
};

TEST_F(ZoneTest, LoadLogsTheNameAndTheFirstWordAndUnloadReleasesIt)
{
    ZONE_RegisterOptions();
    ZONE_Unload(); // nothing held: nothing happens
    EXPECT_EQ(nullptr, ZONE_GetRecord().m_resolveObject);
    Write("zone1.drm", content::ZoneDrm(400, 0xC0FFEE01u));
    Write("zone2.drm", content::ZoneDrm(401, 0x00000002u));
    test::ScopedTraceCapture trace;
    ZONE_SetName("zone1");
    ZONE_Load();
    ASSERT_TRUE(PumpUntil([] { return ZONE_GetRecord().m_zoneData != nullptr; }));
    ASSERT_TRUE(PumpUntil([&] { return trace.Text().find("DATA = 0xc0ffee01") != std::string::npos; }));
    EXPECT_LT(trace.Text().find("Loaded zone1"), trace.Text().find("DATA = 0xc0ffee01"));

    // A second load lets the first zone go.
    ZONE_SetName("zone2");
    ZONE_Load();
    ASSERT_TRUE(PumpUntil([&] { return trace.Text().find("DATA = 0x00000002") != std::string::npos; }));
    EXPECT_EQ(nullptr, Resolve::Find(Path("zone1.drm").c_str()));
    ASSERT_NE(nullptr, ZONE_GetRecord().m_zoneData);
    EXPECT_EQ(2u, ZONE_GetRecord().m_zoneData[0]);
    ZONE_Unload();
    EXPECT_EQ(nullptr, ZONE_GetRecord().m_zoneData);

    ZONE_SetName("absent");
    ZONE_Load();
    EXPECT_EQ(nullptr, ZONE_GetRecord().m_resolveObject);
    EXPECT_NE(std::string::npos, trace.Text().find("No zone file"));
}
} // namespace
} // namespace kiv
