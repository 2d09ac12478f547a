// The status rows over the character client and the agent views: the server's messages, played
// by the sandbox's game server on the loopback game connection, reach the character views through
// the client's view table as the program wires it, and the rows read them through the agent
// views' own calls and the program's world. The bars are told, in their order, what the stat
// messages (maximum, fraction, rate, cap, status, team colour) of the controlled character add up
// to, and a party row's name colour follows the server's status and the player's target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvSelect.h"
#include "Kx/Ui/Game/GmAgentName.h"
#include "Kx/Ui/Game/GmAgentStatus.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmWorld.h"
#include "Tests/Kx/AgentView/AvCharEnv.h"
#include "Tests/Kx/Ui/Game/GmStatBarLog.h"

namespace GmAgentStatusLoopbackTests {

namespace {

using namespace AvCharTest;
using namespace GmStatBarLog;

constexpr u32 ME = CharTest::ME;
constexpr u32 STYLE_HUD_HEALTH = 0xA2000, STYLE_HUD_ENERGY = 0x92000, STYLE_TARGET_ROW = 0x20100;
constexpr u32 STYLE_PARTY_ROW = 0x468000 | 0x300;

// The server's messages of one agent's stats, as the sandbox's script writes them. Energy is
// stat 0 of the views and health stat 1: maxima 0x9e 41 and 42, fractions 0xa1 33 and 34, rates
// 0xa1 43 and 44 (fractions of the maximum a second); 0x9c the cap of stat 0 (value and rate);
// 0xf0 a status change; 0x9e 65 the team colour.
std::string Max(bool energy, u32 points) {
    return "0x9e " + std::string(energy ? "41 " : "42 ") + Num(ME) + " " + Num(points) + "\n";
}
std::string Fraction(bool energy, f32 value) {
    return "0xa1 " + std::string(energy ? "33 " : "34 ") + Num(ME) + " " + FloatBits(value) + "\n";
}
std::string Rate(bool energy, f32 rate) {
    return "0xa1 " + std::string(energy ? "43 " : "44 ") + Num(ME) + " " + FloatBits(rate) + "\n";
}
std::string Cap(f32 cap) {
    return "0x9c " + Num(ME) + " " + FloatBits(cap) + " " + FloatBits(0) + "\n";
}
std::string Status(u32 status) {
    return "0xf0 " + Num(ME) + " " + Num(status) + "\n";
}

std::vector<u32> s_nameColors;
i32 RecordingLabelClass(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == GM_AGENT_NAME_MSG_SET_COLOR)
        s_nameColors.push_back((u32)wparam);
    return FrameDefProc(hdr, wparam, lparam);
}

class GmAgentStatusLoopbackTest : public Env {
protected:
    void SetUp() override {
        BeginFight();
        ASSERT_FALSE(HasFatalFailure());
        // What the rows read, as the program wires it; the bars record what they are told.
        m_gm.progressStatProc = RecordingBarProc;
        m_gm.avCharExists = AvCharExists;
        m_gm.avCharGetHealth = AvCharGetHealth;
        m_gm.avCharGetEnergy = AvCharGetEnergy;
        m_gm.avCharGetStatus = AvCharGetStatus;
        m_gm.avCharGetTeamColor = AvCharGetTeamColor;
        m_gm.avCharGetComboState = AvCharGetTag;
        m_gm.avValidate = AvValidate;
        m_gm.missionGetMapKind = [] { return MAP_GAME; };
        GmSetUiProcs(&m_gm);
        GmStatBarLog::s_bars[0] = GmStatBarLog::s_bars[1] = {};
        s_nameColors.clear();
    }
    void TearDown() override {
        for (const FrameId row : m_rows)
            if (FrameIsValid(row))
                FrameDestroy(row);
        GmSetUiProcs(nullptr);
    }
    FrameId Row(u32 style) {
        u32 agent = ME;
        const FrameId row = FrameCreate(m_root, style, (u32)m_rows.size() + 1, GmAgentStatusProc, (uintptr_t)&agent, nullptr);
        FrameSetRect(row, {100, 100}, {200, 30});
        m_rows.push_back(row);
        return row;
    }
    // The server's messages played, then taken in by the views in a frame of a millisecond (a
    // rate of a hundredth a second moves a value by a hundred-thousandth), then one update of the
    // rows.
    void Serve(const std::string& script) {
        if (!script.empty())
            More(script);
        Frame(0.001f);
        const float seconds[2] = {0.016f, 0.016f};
        FrameMsgBroadcast(FRAME_MSG_UPDATE, (uintptr_t)seconds, 0);
    }

    GmUiProcs m_gm{};
    std::vector<FrameId> m_rows;
};

}  // namespace

// The HUD's values bars of the controlled character from its stat messages, one refresh in the
// bar's order: current, text, cap, arrows, colour, skin. The cap the server sends is stat 0's,
// the energy's: the bar fills to it as a health bar would (the HUD's cases of 480 points).
TEST_F(GmAgentStatusLoopbackTest, ValuesBarsFollowTheServersStatMessages) {
    struct Case {
        const char* what;
        bool energy;
        std::string maximum, script;
        u32 current, number, cap;
        i32 arrows;
        u32 skin;
    };
    const Case cases[] = {
        {"0.3 of 480 under a cap of 0.6", true, Max(true, 480), Fraction(true, 0.3f) + Rate(true, 0) + Cap(0.6f),
         614, 144, 1229, 0, 3},
        {"0.7 under a cap of 0.6 shows at the cap", true, "", Fraction(true, 0.7f), 1229, 288, 1229, 0, 3},
        {"-0.01/s of 100 energy", true, Max(true, 100), Cap(1) + Fraction(true, 0.505f) + Rate(true, -0.01f), 1034,
         50, 2048, -3, 3},
        {"health 0.3 of 480 fills without a cap", false, Max(false, 480), Fraction(false, 0.3f), 614, 144, 2048, 0,
         5},
        {"+0.02/s of 500 health", false, Max(false, 500), Fraction(false, 1) + Rate(false, 0.02f), 2048, 500, 2048,
         5, 5},
        {"status 0x20 draws at 80 %", false, "", Rate(false, 0) + Status(0x20), 1638, 500, 1638, 0, 5},
        {"status 0x40 skin 7 before 0x01", false, "", Status(0x41), 2048, 500, 2048, 0, 7},
        {"status 0x01 skin 0", false, "", Status(0x01), 2048, 500, 2048, 0, 0},
        {"status 0x400 skin 1", false, "", Status(0x400), 2048, 500, 2048, 0, 1},
        {"dead: empty, full-capped, 0 although the minimum is 1", false, "", Status(0x10), 0, 0, 2048, 0, 5},
        {"alive again at a quarter", false, "", Status(0) + Fraction(false, 0.25f), 512, 125, 2048, 0, 5},
    };
    Row(STYLE_HUD_HEALTH);
    Row(STYLE_HUD_ENERGY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.maximum.empty())
            Serve(c.maximum);
        Serve(c.script);
        EXPECT_EQ(LastRefresh(GmStatBarLog::s_bars[c.energy ? 1 : 0]),
                  (std::vector<std::string>{"72 " + std::to_string(c.current), Caption(c.number),
                                            "81 " + std::to_string(c.cap), "82 " + std::to_string(c.arrows), "85 8",
                                            "84 " + std::to_string(c.skin)}));
    }
}

// A team-coloured row takes the team colour the server gives (no number on a row without the
// values style). A party row's name colour by precedence: grey once the server reports the
// character dead, the disabled grey over it, white once it lives again, and the highlight once the
// player chooses it as the target.
TEST_F(GmAgentStatusLoopbackTest, TeamColourAndNameColoursFromTheServer) {
    Row(STYLE_TARGET_ROW | GM_AGENT_STATUS_STYLE_TEAM_COLOR);
    Serve(Max(false, 200) + Fraction(false, 0.5f) + "0x9e 65 " + Num(ME) + " 3\n");
    EXPECT_EQ(LastRefresh(GmStatBarLog::s_bars[0]), (std::vector<std::string>{"72 1024", "76 none", "81 2048", "82 0", "85 3", "84 5"}));
    const FrameId party = Row(STYLE_PARTY_ROW);
    FrameAddClass(FrameGetChild(party, GM_AGENT_STATUS_CHILD_NAME), RecordingLabelClass, 0);
    s_nameColors.clear();
    Serve(Status(0x10));
    FrameSendMessage(party, GM_AGENT_STATUS_MSG_ENABLE, 0, 0);
    FrameSendMessage(party, GM_AGENT_STATUS_MSG_ENABLE, 1, 0);
    Serve(Status(0));
    AvSelectSetManual(ME);
    EXPECT_EQ(s_nameColors, (std::vector<u32>{0xFFA0A0A0u, 0xFF808080u, 0xFFA0A0A0u, 0xFFFFFFFFu, 0xFFFFEB46u}));
}

}  // namespace GmAgentStatusLoopbackTests
