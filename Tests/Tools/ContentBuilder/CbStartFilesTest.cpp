// The start files the content builder writes at the head of manifest 0: the interface's form
// file loads without a complaint and places the shell's windows, and the served set carries
// those bytes under their base.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Profile.h"
#include "Base/Rtl/File.h"
#include "Kx/Const/ConstManifest.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Kx/Ui/Controls/UiCtlProgress.h"
#include "Kx/Ui/Loading/LdFrame.h"
#include "Tests/Engine/Frame/FrameTestEnv.h"
#include "Tools/ContentBuilder/CbFileSet.h"
#include "Tools/ContentBuilder/CbLoadArt.h"
#include "Tools/ContentBuilder/CbShellArt.h"
#include "Tools/ContentBuilder/CbStartFiles.h"

using namespace FrameTest;

namespace {

std::vector<std::u16string> s_logged;

void Sink(u32, const char16_t* text) {
    s_logged.emplace_back(text);
}

class CbStartFiles : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        s_logged.clear();
        LogSinkAdd(Sink);
        const std::string bytes = CbUiFormFile();
        HProfile profile = ProfileOpen();
        ProfileAddMemory(profile, bytes.data(), (u32)bytes.size());
        FrameLoadFormProfile(profile, u"forms");
        HandleClose(profile);
    }
    void TearDown() override {
        LogSinkRemove(Sink);
        FrameFixture::TearDown();
    }
};

}  // namespace

// Every row of the forms is read (a row without the design size it needs, or a repeated key,
// would be logged), and on a 1,280 by 800 screen "Game" covers it, the title-bar buttons keep
// the top right corner, the rating notice stays below them, the options window is centred, and
// the load screen keeps the map's name centred above the bottom edge and the server's address
// in the bottom right corner, and the game view's compass keeps the top right corner.
TEST_F(CbStartFiles, TheFormFilePlacesTheShellsWindows) {
    EXPECT_TRUE(s_logged.empty()) << (s_logged.empty() ? "" : std::string(s_logged[0].begin(), s_logged[0].end()));
    const FrameId screen = Child(root);
    FrameSetRect(screen, {0, 0}, {1280, 800});
    struct Case {
        const char16_t* form;
        const char16_t* name;
        FrameRect want;  // y up
    };
    const Case cases[] = {
        {u"SCREEN", u"Game", {0, 0, 1280, 800}},
        {u"UiRoot", u"BtnExit", {1258, 778, 1278, 798}},
        {u"UiRoot", u"BtnRestore", {1234, 778, 1256, 798}},
        {u"UiRoot", u"BtnMin", {1210, 778, 1232, 798}},
        {u"UiRoot", u"RatingKorea", {1014, 648, 1270, 776}},
        {u"UiOptions", u"Options", {390, 175, 890, 625}},
        {u"Loading", u"Mission", {240, 56, 1040, 104}},
        {u"Loading", u"ServerIp", {1020, 6, 1272, 24}},
        // The compass the player has not placed: top right below the title-bar buttons, 256 wide
        // and a tenth more high.
        {u"GmView", u"Compass", {1016, 490, 1272, 772}},
    };
    for (const Case& c : cases) {
        const FrameId child = Child(screen, 0, 0, c.name);
        FrameSetForm(screen, c.form);
        FrameLayoutPass();
        const FrameRect r = FrameGetRect(child);
        EXPECT_EQ((std::vector<float>{r.x0, r.y0, r.x1, r.y1}),
                  (std::vector<float>{c.want.x0, c.want.y0, c.want.x1, c.want.y1}))
            << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
        FrameDestroy(child);
    }
}

// The game view's form places every HUD element by its frame name. On the design screen and on a
// wider one, each lies on the screen, no two of the player's elements cover each other (the
// developer's overlays and a book may), and the corners hold what they are meant to: the
// compass top right, the start menu's bar bottom left, the download indicator bottom right and
// the skill bar centred along the bottom.
TEST_F(CbStartFiles, TheGameViewsHudKeepsItsElementsApart) {
    const char16_t* const player[] = {
        u"District", u"Party", u"Target", u"MissionProgress", u"NotifyText", u"Blurb", u"NpcDialogue1",
        u"NpcDialogue2", u"StClock", u"Compass", u"MissionStatus", u"SkillMonitor", u"DamageMonitor", u"Hint",
        u"SkillWarmup", u"SkillUpkeep", u"Effects", u"StatHealth", u"StatEnergy", u"SkillBar", u"WeaponBar",
        u"Bundle", u"BtnTrade", u"LevelProgress", u"Chat", u"StartMenuBar", u"DnStat"};
    const char16_t* const overlays[] = {u"ObserveAuto", u"ObservedPartiesHud", u"Perf", u"AnimMonitor", u"Book"};
    auto text = [](const char16_t* name) { return std::string(name, name + std::char_traits<char16_t>::length(name)); };
    for (const FrameVec2 size : {FrameVec2{1024, 768}, FrameVec2{1280, 800}}) {
        SCOPED_TRACE(size.x);
        const FrameId screen = Child(root);
        FrameSetRect(screen, {0, 0}, size);
        std::vector<std::pair<const char16_t*, FrameId>> children;
        for (const char16_t* name : player)
            children.emplace_back(name, Child(screen, 0, 0, name));
        for (const char16_t* name : overlays)
            children.emplace_back(name, Child(screen, 0, 0, name));
        FrameSetForm(screen, u"GmView");
        FrameLayoutPass();
        std::vector<FrameRect> rects;
        for (const auto& [name, child] : children) {
            const FrameRect r = FrameGetRect(child);
            EXPECT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= size.x && r.y1 <= size.y && r.x1 > r.x0 && r.y1 > r.y0)
                << text(name) << " " << r.x0 << " " << r.y0 << " " << r.x1 << " " << r.y1;
            rects.push_back(r);
        }
        for (size_t i = 0; i < std::size(player); ++i)
            for (size_t j = i + 1; j < std::size(player); ++j) {
                const FrameRect &a = rects[i], &b = rects[j];
                EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1)
                    << text(player[i]) << " covers " << text(player[j]);
            }
        auto rectOf = [&](const char16_t* name) {
            for (size_t i = 0; i < children.size(); ++i)
                if (std::u16string_view(children[i].first) == name)
                    return rects[i];
            return FrameRect{};
        };
        // y up: the bottom edge is y 0.
        EXPECT_EQ(rectOf(u"Compass").x1, size.x - 8);
        EXPECT_EQ(rectOf(u"Compass").y1, size.y - 28);
        EXPECT_EQ(rectOf(u"StartMenuBar").x0, 0.0f);
        EXPECT_EQ(rectOf(u"StartMenuBar").y0, 0.0f);
        EXPECT_EQ(rectOf(u"DnStat").x1, size.x - 8);
        EXPECT_EQ(rectOf(u"DnStat").y0, 4.0f);
        EXPECT_EQ(rectOf(u"SkillBar").x0 + rectOf(u"SkillBar").x1, size.x);
        EXPECT_EQ(rectOf(u"SkillBar").y0, 16.0f);
        FrameDestroy(screen);
    }
}

// A floating window of the game view that the player has not placed opens in the middle of the
// screen with a size of its own (it stood in the bottom left corner, over the chat, measured to
// the size of its labels).
TEST_F(CbStartFiles, TheGameViewsWindowsOpenInTheMiddle) {
    const FrameId screen = Child(root);
    FrameSetRect(screen, {0, 0}, {1280, 800});
    for (const char16_t* name : {u"Inventory", u"Quest", u"Friends", u"Guild", u"MapWindow", u"PartySearch",
                                 u"Vendor", u"DlgTrade", u"AgentCommander3", u"DevText"}) {
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
        const FrameId dialog = Child(screen, 0, 0, name);
        FrameSetMinSize(dialog, 320, 240);
        FrameSetForm(screen, u"GmView-Dialog");
        FrameLayoutPass();
        const FrameRect r = FrameGetRect(dialog);
        EXPECT_EQ(r.x0 + r.x1, 1280.0f);
        EXPECT_EQ(r.y0 + r.y1, 800.0f);
        EXPECT_GE(r.x1 - r.x0, 320.0f);
        EXPECT_GE(r.y1 - r.y0, 240.0f);
        FrameDestroy(dialog);
    }
}

// Each dialog the login screen opens by its frame name stands centred on a 1,280 by 800 screen,
// above the bottom bar (40 units) and below the logo (146), at least 300 by 200 units:
// a dialog the screen's form does not name is measured and lands in the bottom left corner (the
// licence dialog did, as a strip of its text).
TEST_F(CbStartFiles, TheLoginScreenKeepsEveryDialogInTheMiddle) {
    const FrameId screen = Child(root);
    FrameSetRect(screen, {0, 0}, {1280, 800});
    for (const char16_t* name :
         {u"Eula", u"Login", u"MatrixCard", u"Rename", u"ValidationError", u"ChooseAccount", u"SecondaryAuth"}) {
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
        const FrameId dialog = Child(screen, 10, 0, name);
        FrameSetForm(screen, u"ActFrLogin");
        FrameLayoutPass();
        const FrameRect r = FrameGetRect(dialog);
        EXPECT_EQ(r.x0 + r.x1, 1280.0f);
        EXPECT_GE(r.y0, 40.0f);
        EXPECT_LE(r.y1, 800.0f - 146.0f);
        EXPECT_GE(r.x1 - r.x0, 300.0f);
        EXPECT_GE(r.y1 - r.y0, 200.0f);
        FrameDestroy(dialog);
    }
}

// The served set holds the start files under their bases, ahead of the content of manifest 0, the
// form file with no older version to patch from.
TEST_F(CbStartFiles, TheServedSetCarriesTheStartFilesUnderTheirBases) {
    const u32* ids;
    u32 count;
    ConstManifestGet(0, &ids, &count);
    CbFileSetParams params;
    // The whole head, its first two swapped, and a few of the content after it.
    params.bases.assign(ids, ids + CONST_MANIFEST0_HEAD.size() + 4);
    std::swap(params.bases[0], params.bases[1]);
    params.named = ::CbStartFiles();
    params.olderEvery = 2;  // the second file, and every other one after it, has an older version
    CbFileSet set;
    CbBuildFileSet(params, &set);
    ASSERT_EQ(ids[0], 96337u);
    bool found = false;
    for (const CbFile& f : set.files)
        if (f.baseId == 96337) {
            found = true;
            EXPECT_EQ(f.data, CbUiFormFile());
        }
    EXPECT_TRUE(found);
    for (const CbFile& f : set.older)
        EXPECT_NE(f.baseId, 96337u);
    EXPECT_FALSE(set.older.empty());
    // Every start file heads the manifest and is served with its own bytes, the effects file too.
    for (const auto& [base, bytes] : ::CbStartFiles()) {
        EXPECT_NE(std::find(ids, ids + CONST_MANIFEST0_HEAD.size(), base), ids + CONST_MANIFEST0_HEAD.size()) << base;
        u32 served = 0;
        for (const CbFile& f : set.files)
            served += f.baseId == base && f.data == bytes;
        EXPECT_EQ(served, 1u) << base;
    }
    EXPECT_TRUE(::CbStartFiles().count(206255));
}

// Manifest 0's head is what the start files write, but for the portal library, which the road
// signs from its own library: the licence texts are UTF-16 with their byte-order mark, the art
// is a DXT5 texture of the size its screen draws, and no start file lies outside the head.
TEST(CbStartFilesHead, EveryHeadFileButThePortalLibraryIsWritten) {
    const std::map<u32, std::string> files = ::CbStartFiles();
    for (u32 id : CONST_MANIFEST0_HEAD) {
        if (id == 376457) {
            EXPECT_FALSE(files.count(id)) << "the portal library comes from the road's library";
            continue;
        }
        ASSERT_TRUE(files.count(id)) << id;
        EXPECT_GT(files.at(id).size(), 16u) << id;
    }
    EXPECT_EQ(files.size(), CONST_MANIFEST0_HEAD.size() - 1);

    for (u32 id : {381417u, 381418u, 381419u, 381420u}) {
        const std::string& text = files.at(id);
        EXPECT_EQ(text.substr(0, 2), "\xFF\xFE") << id;
        EXPECT_EQ(text.size() % 2, 0u) << id;
        EXPECT_EQ(text.find(std::string("\0\0", 2), 2) % 2, 1u) << "no NUL character before the end: " << id;
    }
    EXPECT_NE(files.at(381417), files.at(381419)) << "German has a text of its own";

    struct ArtCase {
        u32 id, width, height;
    };
    std::vector<ArtCase> arts = {{134737, 512, 128}, {164309, 512, 256}, {199311, 512, 256}, {192406, 128, 128},
                            {191398, 512, 512}, {191400, 512, 512}, {192408, 512, 64},  {296233, 128, 128},
                            {282827, 32, 32},
                            // The shell's: cursors of 32 x 32, the icon strip, the list marker.
                            {8957, 32, 32},     {134682, 32, 32},   {134688, 32, 32},   {134690, 32, 32},
                            {134692, 32, 32},   {134694, 32, 32},   {144535, 256, 64},  {192402, 16, 16},
                            // The tip box's faces and its close button, the title-bar buttons.
                            {144537, 64, 64},   {144539, 64, 64},   {144541, 64, 32},   {164437, 128, 32},
                            // The game's controls: the dialog's image strip (64 across), the check
                            // boxes (21 x 21 in 128 across, one row of 32) and the hover highlight.
                            {144543, 64, 32},   {144559, 128, 32},  {144577, 32, 32}};
    for (const UiCtlArtFile& a : UI_CTL_ART_FILES)
        EXPECT_TRUE(files.count(a.fileId)) << "the controls' art file " << a.fileId << " is written";
    for (const UiCtlProgressArtFile& a : UI_CTL_PROGRESS_ART_FILES)
        arts.push_back({a.fileId, a.width, a.height});
    for (const ArtCase& a : arts) {
        const std::string& file = files.at(a.id);
        u32 format = 0, levels = 0;
        Coord2u dims{};
        ASSERT_TRUE(ImgAtexIdentify(file.data(), (u32)file.size(), &format, &dims, &levels)) << a.id;
        EXPECT_EQ(format, (u32)GR_FORMAT_DXT5) << a.id;
        EXPECT_EQ(dims.x, a.width) << a.id;
        EXPECT_EQ(dims.y, a.height) << a.id;
    }
}

// The load screen's art is what the screen draws: the top image of 1,024 x 128 and the banner of
// 1,024 x 256 with their transparency (DXT5), and for every art kind, the default's included, a
// landscape of 512 x 256 (DXT1), opaque. The banner's cloth is even from u = 0.75 on, where
// the middle stretches one column, and clear above and below its band; the top image's shade
// fades out before the banner's band, so the banner shows below it.
TEST(CbStartFilesHead, TheLoadScreensArtIsDrawnAsTheScreenUsesIt) {
    const std::map<u32, std::string> files = ::CbStartFiles();
    struct ArtCase {
        u32 id, width, height, format;
    };
    std::vector<ArtCase> arts = {{205453, 1024, 128, GR_FORMAT_DXT5}, {205455, 1024, 256, GR_FORMAT_DXT5}};
    for (u32 kind = 0; kind <= 27; ++kind)
        arts.push_back({ExtractArchiveFileId(LdRegionArt(kind)), 512, 256, GR_FORMAT_DXT1});
    for (const ArtCase& a : arts) {
        ASSERT_TRUE(files.count(a.id)) << a.id;
        const std::string& file = files.at(a.id);
        u32 format = 0, levels = 0;
        Coord2u dims{};
        ASSERT_TRUE(ImgAtexIdentify(file.data(), (u32)file.size(), &format, &dims, &levels)) << a.id;
        EXPECT_EQ(format, a.format) << a.id;
        EXPECT_EQ(dims.x, a.width) << a.id;
        EXPECT_EQ(dims.y, a.height) << a.id;
        EXPECT_EQ(levels, 1u) << a.id;
        EXPECT_NE(std::find(CONST_MANIFEST0_NAMED.begin(), CONST_MANIFEST0_NAMED.end(), a.id),
                  CONST_MANIFEST0_NAMED.end())
            << a.id;
        if (a.format != GR_FORMAT_DXT1)
            continue;
        const std::vector<u32> px = CbLoadArtPixels(a.id);
        ASSERT_EQ(px.size(), (size_t)a.width * a.height);
        EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](u32 p) { return p >> 24 == 0xFF; })) << a.id;
    }
    EXPECT_NE(CbLoadArtPixels(ExtractArchiveFileId(LdRegionArt(1))), CbLoadArtPixels(ExtractArchiveFileId(LdRegionArt(2))));

    const std::vector<u32> banner = CbLoadArtPixels(205455);
    ASSERT_EQ(banner.size(), 1024u * 256u);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 768; x < 1024; ++x)
            ASSERT_EQ(banner[y * 1024 + x], banner[y * 1024 + 767]) << x << ", " << y;
    EXPECT_EQ(banner[128 * 1024 + 767] >> 24, 0xFFu);
    EXPECT_EQ(banner[16 * 1024 + 767] >> 24, 0u);
    EXPECT_EQ(banner[240 * 1024 + 767] >> 24, 0u);
    const std::vector<u32> top = CbLoadArtPixels(205453);
    ASSERT_EQ(top.size(), 1024u * 128u);
    EXPECT_GT(top[0] >> 24, 200u);
    EXPECT_EQ(top[64 * 1024 + 512] >> 24, 0u);
    EXPECT_TRUE(CbLoadArtPixels(205454).empty());
    EXPECT_TRUE(CbLoadArt(205454).empty());
}

// Each cursor is drawn where it points: the pixels at its hot spot are solid (the arrow's at
// (0, 0), the gamepad pointer's at (8, 0), the other four's at (16, 16)), and its far corners are
// clear. The three dialog icons fill their cells' middles; the strip's fourth cell is empty.
TEST(CbStartFilesHead, TheShellArtIsDrawnWhereItIsUsed) {
    struct Spot {
        u32 id, x, y;
    };
    const Spot cursors[] = {{8957, 0, 0},      {134682, 8, 0},    {134688, 16, 16},
                            {134690, 16, 16},  {134692, 16, 16},  {134694, 16, 16}};
    auto alpha = [](const std::vector<u32>& px, u32 width, u32 x, u32 y) { return px[(size_t)y * width + x] >> 24; };
    for (const Spot& c : cursors) {
        const std::vector<u32> px = CbShellArtPixels(c.id);
        ASSERT_EQ(px.size(), 32u * 32u) << c.id;
        u32 solid = 0;
        for (u32 y = c.y; y < c.y + 3; ++y)
            for (u32 x = c.x; x < c.x + 3 && x < 32; ++x)
                solid += alpha(px, 32, x, y) >= 128;
        EXPECT_GE(solid, 3u) << c.id;
        EXPECT_EQ(alpha(px, 32, 31, 31), 0u) << c.id;
        EXPECT_EQ(alpha(px, 32, 31, 0), 0u) << c.id;
    }
    const std::vector<u32> icons = CbShellArtPixels(144535);
    ASSERT_EQ(icons.size(), 256u * 64u);
    for (u32 cell = 0; cell < 3; ++cell)
        EXPECT_EQ(alpha(icons, 256, cell * 64 + 32, 40), 255u) << cell;
    for (u32 y = 0; y < 64; y += 7)
        for (u32 x = 192; x < 256; x += 7)
            EXPECT_EQ(alpha(icons, 256, x, y), 0u) << x << ", " << y;
    const std::vector<u32> marker = CbShellArtPixels(192402);
    ASSERT_EQ(marker.size(), 16u * 16u);
    EXPECT_EQ(alpha(marker, 16, 8, 8), 255u);
    EXPECT_EQ(alpha(marker, 16, 0, 0), 0u);
    EXPECT_TRUE(CbShellArtPixels(8958).empty());
    EXPECT_TRUE(CbShellArt(8958).empty());
}

// The art the login and account screens stretch is even where it is stretched: the message of
// the day's panel (nine parts in thirds) has one colour all over its middle third, on which its
// text reads, and its edge thirds are the same along their length; the account pages' panels
// are one colour across the band they are cut from, and the banner along its rules. A picture
// of blocks, stripes and dots (a generic test texture) fails each.
TEST(CbStartFilesHead, TheLoginScreensPanelsAreEvenWhereTheyStretch) {
    auto uniform = [](const std::vector<u32>& px, u32 width, u32 x0, u32 y0, u32 x1, u32 y1) {
        for (u32 y = y0; y < y1; ++y)
            for (u32 x = x0; x < x1; ++x)
                if (px[(size_t)y * width + x] != px[(size_t)y0 * width + x0])
                    return false;
        return true;
    };
    const std::vector<u32> motd = CbShellArtPixels(192406);
    ASSERT_EQ(motd.size(), 128u * 128u);
    EXPECT_TRUE(uniform(motd, 128, 43, 43, 85, 85)) << "the middle third";
    EXPECT_GE(motd[64 * 128 + 64] >> 24, 0xC0u) << "the field is nearly opaque";
    for (u32 i = 0; i < 43; ++i) {
        EXPECT_TRUE(uniform(motd, 128, 43, i, 85, i + 1)) << "top edge row " << i;
        EXPECT_TRUE(uniform(motd, 128, i, 43, i + 1, 85)) << "left edge column " << i;
    }
    EXPECT_NE(motd[2 * 128 + 64], motd[64 * 128 + 64]) << "the rim stands out of the field";
    for (u32 id : {191398u, 191400u}) {
        const std::vector<u32> panel = CbShellArtPixels(id);
        ASSERT_EQ(panel.size(), 512u * 512u) << id;
        EXPECT_TRUE(uniform(panel, 512, 16, 16, 496, 500)) << id;
    }
    const std::vector<u32> banner = CbShellArtPixels(192408);
    ASSERT_EQ(banner.size(), 512u * 64u);
    EXPECT_TRUE(uniform(banner, 512, 8, 6, 504, 8)) << "the upper rule";
    EXPECT_TRUE(uniform(banner, 512, 0, 12, 200, 52)) << "the band";
}

// The account-creation window fills a 1,280 by 800 screen: its title stays along the top, its
// buttons on the bottom bar (going back on the left, going on on the right), its pages in the
// middle; the start page and the e-mail page place every child they create, the fields with
// their rule marks beside them, so that nothing is measured into a corner.
TEST_F(CbStartFiles, TheAccountCreationWindowPlacesItsPagesAndButtons) {
    EXPECT_TRUE(s_logged.empty()) << (s_logged.empty() ? "" : std::string(s_logged[0].begin(), s_logged[0].end()));
    struct Case {
        const char16_t* form;
        FrameVec2 size;
        const char16_t* name;
        FrameRect want;  // y up
    };
    const Case cases[] = {
        {u"ActCreate-Base", {1280, 800}, u"TopBarText", {0, 736, 1280, 776}},
        {u"ActCreate-Base", {1280, 800}, u"BottomBar", {0, 0, 1280, 40}},
        {u"ActCreate-Base", {1280, 800}, u"BtnCancel", {16, 6, 136, 34}},
        {u"ActCreate-Base", {1280, 800}, u"BtnPrev", {16, 6, 136, 34}},
        {u"ActCreate-Base", {1280, 800}, u"BtnNext", {1144, 6, 1264, 34}},
        {u"ActCreate-Base", {1280, 800}, u"BtnCreate", {1144, 6, 1264, 34}},
        {u"ActCreate-Base", {1280, 800}, u"Login", {370, 250, 910, 550}},
        {u"ActCreate-Base", {1280, 800}, u"Email", {390, 100, 890, 700}},
        {u"ActCreate-CreateLogin", {540, 300}, u"ImgBanner", {14, 220, 526, 284}},
        {u"ActCreate-CreateLogin", {540, 300}, u"BtnCreate", {150, 36, 390, 68}},
        {u"ActCrEmail", {500, 600}, u"EmailEdit", {20, 376, 440, 402}},
        {u"ActCrEmail", {500, 600}, u"ErrorEmailImg", {448, 373, 480, 405}},
        {u"ActCrEmail", {500, 600}, u"PasswordVerifyEdit", {20, 112, 440, 138}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        const FrameId page = Child(root);
        FrameSetRect(page, {0, 0}, c.size);
        const FrameId child = Child(page, 0, 0, c.name);
        FrameSetForm(page, c.form);
        FrameLayoutPass();
        const FrameRect r = FrameGetRect(child);
        EXPECT_EQ((std::vector<float>{r.x0, r.y0, r.x1, r.y1}),
                  (std::vector<float>{c.want.x0, c.want.y0, c.want.x1, c.want.y1}));
        FrameDestroy(page);
    }
}

// The vendor window opens in the middle of the view, and its goods pages keep their buttons in
// the bottom right corner and their list down the left edge as the page grows.
TEST_F(CbStartFiles, TheVendorPagesKeepTheirButtonsInTheCorner) {
    EXPECT_TRUE(s_logged.empty()) << (s_logged.empty() ? "" : std::string(s_logged[0].begin(), s_logged[0].end()));
    struct Case {
        const char16_t* form;
        FrameVec2 size;
        const char16_t* name;
        FrameRect want;  // y up
    };
    const Case cases[] = {
        {u"GmView-Vendor", {1024, 768}, u"Vendor", {252, 164, 772, 604}},
        {u"VnBuy", {500, 400}, u"BtnExit", {382, 8, 492, 36}},
        {u"VnBuy", {600, 500}, u"BtnExit", {482, 8, 592, 36}},
        {u"VnBuy", {600, 500}, u"ListItems", {8, 48, 248, 468}},
        {u"VnSell", {500, 400}, u"BtnSell", {256, 8, 366, 36}},
        {u"VnTradeBuy", {500, 400}, u"profBtn10", {348, 360, 380, 392}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        const FrameId page = Child(root);
        FrameSetRect(page, {0, 0}, c.size);
        const FrameId child = Child(page, 0, 0, c.name);
        FrameSetForm(page, c.form);
        FrameLayoutPass();
        const FrameRect r = FrameGetRect(child);
        EXPECT_EQ((std::vector<float>{r.x0, r.y0, r.x1, r.y1}),
                  (std::vector<float>{c.want.x0, c.want.y0, c.want.x1, c.want.y1}));
        FrameDestroy(page);
    }
}
