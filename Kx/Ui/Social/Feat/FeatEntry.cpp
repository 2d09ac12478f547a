// A ranked line of the feat board and its tooltip. A line shows a medal for the first three
// ranks (larger for the first) or the rank's number, then the score and the name; every other
// line lies on a faint band. The tooltip shows the line's medal, the current map, a summary of
// category, rank and score, and the members' names flowing in rows with bullets between them.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Mission/Mission.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Feat/Feat.h"

namespace {

// Turns a record into a row of child frames and, where the record calls for it, attaches a tooltip
// that looks the record up again from a small key. The children that exist decide the geometry:
// layout and measuring look them up by code and pass over the optional ones that are absent. Both
// passes must do the same arithmetic, so a change to a column or gap in one belongs in the other
// as well; the tooltip's name rows share FlowNames for this. The two image lists belong to the
// frame classes, not to single frames, and must be created at class registration before a frame
// sets an image from them.
constexpr u32 TEXT_STYLE = 0x84300, DETAIL_TEXT_STYLE = 0x80300;
constexpr u32 TEXT_COLOR = 0xFFF0F0F0;
constexpr u32 TEXT_RANK = 27505, TEXT_NUMBER = 4, TEXT_LITERAL = 8, TEXT_SUMMARY = 34034;
constexpr u32 CATEGORY_TEXT[FEAT_CATEGORIES] = {31715, 31843, 58890};
constexpr u32 ART_OP = 7, ART_OP_ARG = 18, BAND_ARG = 18, MATERIAL_FLAGS = 0x3E0;
constexpr u32 BULLET_MSG_SET_DONE = 74;
constexpr float BULLET = 7, BULLET_GAP = 2, NAME_AFTER_BULLET = 9;
constexpr float RANK_COLUMN = 40, SCORE_COLUMN = 90, GAP = 4;

HFrameImageList s_iconImageList = nullptr;
HFrameImageList s_medalImageList = nullptr;

// The size of one image and the size of the whole art are separate, and the count may be less than
// the art has room for: the icons' 128 wide art has space for four 32 wide images, but only three
// are listed.
HFrameImageList CreateList(u32 file, Coord2u image, Coord2u art, u32 count) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(file, path);
    return FrameImageListCreate(0, ART_OP, ART_OP_ARG, image, art, path, count);
}

u32 TextStyleOf(u32 rank) {
    return rank == 0 ? 8 : rank < FEAT_MEDALS ? 7 : 0;
}

FrameId MakeText(FrameId parent, u32 style, u32 code, const char16_t* coded, u32 textStyle) {
    const FrameId text = FrameCreate(parent, style, code, CtlTextProc, 0, nullptr);
    CtlTextSetText(text, coded);
    CtlTextSetColor(text, TEXT_COLOR);
    FrameSetTextStyle(text, textStyle);
    return text;
}

// The record's text is checked as coded text before a control gets it; if it fails, the text of id
// 1 stands in. On success the result points into the caller's string, so it is good only while
// that string lives unchanged.
const char16_t* CodedOrEmpty(const std::u16string& coded) {
    return TextValidateCoded(coded.c_str()) ? coded.c_str() : TextEncodeId(1);
}

class CFeatEntry final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const MissionFeatEntry* record = reinterpret_cast<const MissionFeatEntry*>(createParam);
        // Without a record m_rank stays 0, so the line keeps rank 0's band and minimum height but
        // has no children and no tooltip.
        if (!record) {
            LogMsg(2, "Feat board: a line without its record; it stays empty");
            return;
        }
        m_rank = record->index;
        const u32 textStyle = TextStyleOf(m_rank);
        // A line gets either the medal or the rank text, never both; OnLayout's else branch
        // depends on this. Ranks count from 0, so the first line with a number has m_rank 3 and
        // shows 4.
        if (m_rank < FEAT_MEDALS) {
            const FrameId medal =
                FrameCreate(m_frameId, 0, FEAT_ENTRY_CHILD_MEDAL, CtlImageListProc, 0, nullptr);
            CtlImageListSetImage(medal, s_iconImageList, m_rank);
        } else {
            MakeText(m_frameId, TEXT_STYLE, FEAT_ENTRY_CHILD_RANK,
                     TextEncode(TEXT_RANK, TEXT_PARAM_NUM1, m_rank + 1, 0u), textStyle);
        }
        MakeText(m_frameId, TEXT_STYLE, FEAT_ENTRY_CHILD_SCORE,
                 TextEncode(TEXT_NUMBER, TEXT_PARAM_NUM1, record->value, 0u), textStyle);
        MakeText(m_frameId, TEXT_STYLE, FEAT_ENTRY_CHILD_NAME, CodedOrEmpty(record->text), textStyle);
        // The tooltip is given a key instead of the record's address, so it shows what the mission
        // client holds when the tooltip is created, or nothing if the record has gone by then.
        if (record->b) {
            const FeatDetailKey key{record->a, record->c, record->index};
            FrameSetTooltip(m_frameId, 0, FeatDetailProc, (uintptr_t)&key, sizeof key);
        }
    }
    void OnDestroy() override {
        // Null when the line has not painted a band, as for odd ranks.
        if (m_band)
            HandleClose(m_band);
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        // Ranks count from 0, so 0, 2 and 4 get the band: the first, third and fifth lines.
        if (!(painted.layerMask & 1) || m_rank % 2)
            return;
        // The material is made on the first paint that needs it and kept for later ones. The line
        // gives up its texture handle straight away and holds only m_band, which OnDestroy closes.
        if (!m_band) {
            HGrTexture texture = GrTextureCreateSolidColor(FEAT_BAND_COLOR);
            const u32 op = ART_OP, arg = BAND_ARG;
            m_band = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0);
            HandleCloseSafe(texture);
        }
        FrameAddMaterial(m_frameId, painted.rect, m_band, {0, 0}, {1, 1}, 0, nullptr);
    }
    void OnClientBorder(float border[4]) override {
        border[0] = border[2] = 20;
        border[1] = border[3] = 4;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect r{0, 0, layout.clientWidth, layout.clientHeight};
        if (const FrameId medal = FrameGetChild(m_frameId, FEAT_ENTRY_CHILD_MEDAL)) {
            const float size = MedalSize();
            // Centres the medal in the 40 wide rank column. Rank 0 has a 32 wide medal and an
            // inset of 4; ranks 1 and 2 have 24 and an inset of 8.
            FrameMarginsShrink((RANK_COLUMN - size) / 2, FrameMargin::LEFT, &r);
            FrameMarginsParams p{
                FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT, size, size, 0, 0, 0, 0};
            FramePlaceInMargins(medal, FrameMargin::CENTER | FrameMargin::LEFT, &r, &p);
            // The medal was placed without CONSUME_H, so its column is taken off by hand. The
            // larger term is 44 for both medal sizes, and with the inset the score starts at 48
            // for rank 0 and at 52 for ranks 1 and 2, against 44 after a number.
            FrameMarginsShrink(std::max(size + GAP, RANK_COLUMN + GAP), FrameMargin::LEFT, &r);
        } else if (const FrameId rank = FrameGetChild(m_frameId, FEAT_ENTRY_CHILD_RANK)) {
            FrameMarginsParams p{FrameMarginsParams::WIDTH_EXACT, RANK_COLUMN, 0, 0, 0, 0, 0};
            FramePlaceInMargins(rank, FrameMargin::CENTER | FrameMargin::LEFT | FrameMargin::CONSUME_H, &r,
                                &p);
            FrameMarginsShrink(GAP, FrameMargin::LEFT, &r);
        }
        if (const FrameId score = FrameGetChild(m_frameId, FEAT_ENTRY_CHILD_SCORE)) {
            FrameMarginsParams p{FrameMarginsParams::WIDTH_EXACT, SCORE_COLUMN, 0, 0, 0, 0, 0};
            FramePlaceInMargins(score, FrameMargin::CENTER | FrameMargin::LEFT | FrameMargin::CONSUME_H, &r,
                                &p);
            FrameMarginsShrink(GAP, FrameMargin::LEFT, &r);
        }
        // The name comes last because it fills what the fixed columns leave. It starts 94 after
        // the score's left edge, the 90 wide column and a gap of 4: at 142 for rank 0.
        if (const FrameId name = FrameGetChild(m_frameId, FEAT_ENTRY_CHILD_NAME))
            FramePlaceInMargins(name, FrameMargin::CENTER | FrameMargin::FILL_H, &r, nullptr);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        float height = FrameGetTextStyleHeight(9);
        // The columns as the layout takes them: a medal's line gives its rank column a little
        // more than the number's, so that the name is never cut.
        float rankColumn = RANK_COLUMN + GAP;
        if (FrameGetChild(m_frameId, FEAT_ENTRY_CHILD_MEDAL)) {
            const float size = MedalSize();
            rankColumn = (RANK_COLUMN - size) / 2 + std::max(size + GAP, RANK_COLUMN + GAP);
        }
        float width = rankColumn + SCORE_COLUMN + GAP;
        if (const FrameId name = FrameGetChild(m_frameId, FEAT_ENTRY_CHILD_NAME)) {
            // The name is measured against the width left beside the fixed columns. With 300
            // available, rank 0 leaves 158; when the columns alone exceed the available width, the
            // limit is 0, not a negative number.
            const FrameVec2 size = FrameMeasure(name, {std::max(measure.maxWidth - width, 0.0f), 0});
            width += size.x;
            height = std::max(height, size.y);
        }
        // Makes room for the 32 high medal of rank 0, whatever the text heights are.
        if (m_rank == 0)
            height = std::max(height, 32.0f);
        measure.answer[0] = width;
        measure.answer[1] = height;
    }

    u32 m_rank = 0;

private:
    // Used by both OnLayout and OnMeasure, so the two agree on the medal's size. The art is 32
    // wide and high, so ranks 1 and 2 show it at three quarters.
    float MedalSize() const { return m_rank == 0 ? 32 : 24; }

    HGrMaterial m_band = nullptr;
};

class CFeatDetail final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const FeatDetailKey* key = reinterpret_cast<const FeatDetailKey*>(createParam);
        const MissionFeatEntry* record =
            key ? GmProcs().missionFeatGet(key->feat, key->category, key->rank) : nullptr;
        // A null key has already given a null record, so the test stops before it reads
        // key->category.
        if (!record || key->category >= FEAT_CATEGORIES)
            return;  // the line's record went: an empty tooltip
        const FrameId medal =
            FrameCreate(m_frameId, 0, FEAT_DETAIL_CHILD_MEDAL, CtlImageListProc, 0, nullptr);
        // Images 0 to 2 are for the first three ranks, and image 3 serves all later ones: index 7
        // is cut to 3.
        CtlImageListSetImage(medal, s_medalImageList, std::min(record->index, FEAT_MEDALS));
        const u32 map = GmProcs().missionGetMapId();
        if (map < MISSION_MAPS)
            MakeText(m_frameId, DETAIL_TEXT_STYLE, FEAT_DETAIL_CHILD_MAP,
                     TextEncodeId(ConstMissionGet(map)[MISSION_WORD_TEXT_A]), 8);
        const char16_t* rank = TextEncode(TEXT_RANK, TEXT_PARAM_NUM1, record->index + 1, 0u);
        // Copied before the encoding functions run again below, so the summary does not depend on
        // a pointer returned by an earlier call.
        const std::u16string rankText = rank;
        MakeText(m_frameId, DETAIL_TEXT_STYLE, FEAT_DETAIL_CHILD_SUMMARY,
                 TextEncode(TEXT_SUMMARY, TEXT_PARAM_SEGMENT1, TextEncodeId(CATEGORY_TEXT[key->category]),
                            TEXT_PARAM_SEGMENT1 + 1, rankText.c_str(), TEXT_PARAM_NUM1, record->value, 0u),
                 7);
        // The limit keeps the child codes apart. Eight names take codes 3 to 10 and the bullets
        // start at 11, so a ninth name would land on the first bullet's code. Raising
        // FEAT_MEMBERS_MAX means moving FEAT_DETAIL_CHILD_BULLET_FIRST too.
        m_names = std::min(record->nameCount, FEAT_MEMBERS_MAX);
        for (u32 i = 0; i < m_names; ++i) {
            // Member names are plain text and are wrapped as a literal here, unlike the line's own
            // name, which arrives already coded.
            MakeText(m_frameId, DETAIL_TEXT_STYLE, FEAT_DETAIL_CHILD_NAME_FIRST + i,
                     TextEncode(TEXT_LITERAL, TEXT_PARAM_LITERAL1, record->names[i].c_str(), 0u), 0);
            // The bullet with index i - 1 stands before name i, so the first name has none.
            // Without a bullet procedure the names still flow with the same spacing.
            if (i && GmProcs().bulletProc) {
                const FrameId bullet = FrameCreate(m_frameId, 0, FEAT_DETAIL_CHILD_BULLET_FIRST + i - 1,
                                                   GmProcs().bulletProc, 0, nullptr);
                FrameSendMessage(bullet, BULLET_MSG_SET_DONE, 1, 0);
            }
        }
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameRect r{0, 0, layout.clientWidth, layout.clientHeight};
        if (const FrameId medal = Child(FEAT_DETAIL_CHILD_MEDAL)) {
            FrameMarginsParams p{
                FrameMarginsParams::WIDTH_EXACT | FrameMarginsParams::HEIGHT_EXACT, 64, 96, 0, 0, 0, 0};
            // Consuming the medal's 64 and shrinking by 4 moves the text 68 to the right, the same
            // 68 that OnMeasure adds to its width.
            FramePlaceInMargins(medal, FrameMargin::TOP | FrameMargin::LEFT | FrameMargin::CONSUME_H, &r, &p);
            FrameMarginsShrink(4, FrameMargin::LEFT, &r);
        }
        constexpr u32 LINE = FrameMargin::TOP | FrameMargin::LEFT | FrameMargin::CONSUME_V;  // 276
        if (const FrameId map = Child(FEAT_DETAIL_CHILD_MAP)) {
            FramePlaceInMargins(map, LINE, &r, nullptr);
            FrameMarginsShrink(2, FrameMargin::TOP, &r);
        }
        if (const FrameId summary = Child(FEAT_DETAIL_CHILD_SUMMARY)) {
            FramePlaceInMargins(summary, LINE, &r, nullptr);
            FrameMarginsShrink(FrameGetFontHeight(m_frameId), FrameMargin::TOP, &r);
        }
        // By now r has lost the medal's column and the text lines, so its y1 is the top of the
        // first row of names.
        FlowNames(r, true);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        // The text column is at least 224 wide and grows for a longer map name or summary, but not
        // for the members' names, which wrap inside it.
        float lines = 0, width = 224;
        for (u32 code : {FEAT_DETAIL_CHILD_MAP, FEAT_DETAIL_CHILD_SUMMARY}) {
            if (const FrameId text = Child(code)) {
                const FrameVec2 size = FrameMeasure(text, {0, 0});
                width = std::max(width, size.x);
                lines += size.y;
            }
        }
        // Needs no height, because FlowNames wraps on the horizontal edges alone and places
        // nothing here. The width matches the column that OnLayout has once the medal is taken
        // off, so the rows break at the same names.
        const FrameRect rows{0, 0, width, 0};
        const float names = FlowNames(rows, false);
        measure.answer[0] = width + 68;
        // Never lower than the 96 high medal. With 30 of text, the gap of 2, a font height of 12
        // and 28 of names, the sum is 72 and the answer 96.
        measure.answer[1] = std::max(96.0f, lines + 2 + FrameGetFontHeight(m_frameId) + names);
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    // Places the names in rows from the area's top (when place is set) and answers the rows'
    // height: a name follows the previous one after a bullet, or starts a row (its bullet
    // hidden) when it no longer fits before the right edge.
    float FlowNames(const FrameRect& area, bool place) {
        // x is the right end of the last name, and top is the current row's upper edge, which
        // moves down by subtraction. height holds finished rows only.
        float x = area.x0, top = area.y1, rowHeight = 0, height = 0;
        for (u32 i = 0; i < m_names; ++i) {
            const FrameId name = Child(FEAT_DETAIL_CHILD_NAME_FIRST + i);
            const FrameId bullet = i ? Child(FEAT_DETAIL_CHILD_BULLET_FIRST + i - 1) : 0;
            const FrameVec2 size = FrameMeasure(name, {0, 0});
            bool newRow = i == 0;
            // Across 224, with names 100 wide, the second needs 100 + 2 + 9 + 100 = 211 and stays;
            // the third would reach 322 and starts a new row. An area without width does not wrap
            // at all, and the first name is placed even when it is too wide.
            if (i && x + BULLET_GAP + NAME_AFTER_BULLET + size.x > area.x1 && area.x1 > area.x0) {
                newRow = true;
            }
            if (newRow) {
                if (i) {
                    // Finishes the previous row by its tallest name; this must happen before
                    // rowHeight is set for the new one.
                    top -= rowHeight;
                    height += rowHeight;
                }
                x = area.x0;
                rowHeight = size.y;
                if (bullet && place)
                    FrameShow(bullet, false);
            } else {
                const float bulletX = x + BULLET_GAP;
                rowHeight = std::max(rowHeight, size.y);
                if (bullet && place) {
                    // An earlier layout may have hidden this bullet at a row start, so it has to
                    // be shown again.
                    FrameShow(bullet, true);
                    // The position is the lower left corner, so this centres the bullet on its
                    // name: for a name 15 high it spans from 11 to 4 below the row's top.
                    FrameSetRect(bullet, {bulletX, top - (size.y + BULLET) / 2}, {BULLET, BULLET});
                }
                x = bulletX + NAME_AFTER_BULLET;
            }
            if (place)
                FrameSetRect(name, {x, top - size.y}, size);
            x += size.x;
        }
        // The last row is never closed inside the loop, so its height is added here.
        return m_names ? height + rowHeight : 0;
    }

    // Stays 0 when the record was not found, so FlowNames has nothing to place and answers 0.
    u32 m_names = 0;
};

}  // namespace

// The class messages and the size change are handled here first and then still passed on to
// UiCtlInstanceProc, which is why the cases break instead of returning.
i32 FeatEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            ASSERTMSG(!s_iconImageList, "!s_iconImageList");
            s_iconImageList = CreateList(FEAT_ART_ICONS, {32, 32}, {128, 32}, FEAT_MEDALS);
            break;
        case FRAME_MSG_CLASS_UNREGISTER:
            ASSERTMSG(s_iconImageList, "s_iconImageList");
            HandleClose(s_iconImageList);
            // Cleared so that a later registration passes its assertion and makes a fresh list.
            s_iconImageList = nullptr;
            break;
        case FRAME_MSG_RECT_CHANGED: {
            // The tooltip opens on the side of the screen with more room.
            if (!FrameHasTooltip(hdr.frameId))
                break;
            const FrameRect r = FrameGetRect(hdr.frameId);
            // The midpoint is in the line's own coordinates and has to be mapped before it can be
            // compared with half the root's width. It is worked out on each rectangle change, so a
            // line that moves across the middle switches sides.
            const FrameVec2 centre = FrameMapPoint(hdr.frameId, {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0);
            if (centre.x > FrameGetRootSize().x / 2)
                FrameSetTooltipPlacement(hdr.frameId, FrameTipPoint::X0, FrameTipPoint::X1, {0, 0});
            else
                FrameSetTooltipPlacement(hdr.frameId, FrameTipPoint::X1, FrameTipPoint::X0, {0, 0});
            break;
        }
        default:
            break;
    }
    return UiCtlInstanceProc<CFeatEntry>(hdr, wparam, lparam);
}

i32 FeatDetailProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_BASE: {
            // The tip box below takes no text of the create record.
            const auto* base = reinterpret_cast<const GetBaseParams*>(wparam);
            *base->baseProc = UiCtlTipProc;
            if (base->baseCreateParam)
                *base->baseCreateParam = 0;
            return 0;
        }
        case FRAME_MSG_MEASURE:
            // The box's size is the medal's, the lines' and the names' rows, not its text's.
            if (hdr.param && *hdr.param) {
                // Answered directly and returned, so the tip box's own measuring does not run
                // afterwards. While the slot behind hdr.param is still empty, the message takes
                // the ordinary path.
                UiCtlInstanceGet<CFeatDetail>(hdr)->OnMeasure(*reinterpret_cast<FrameMsgMeasure*>(wparam));
                return 0;
            }
            break;
        case FRAME_MSG_CLASS_REGISTER:
            ASSERTMSG(!s_medalImageList, "!s_medalImageList");
            // One image more than the line's icons, for the ranks past the medals.
            s_medalImageList = CreateList(FEAT_ART_MEDALS, {64, 96}, {256, 128}, FEAT_MEDALS + 1);
            break;
        case FRAME_MSG_CLASS_UNREGISTER:
            ASSERTMSG(s_medalImageList, "s_medalImageList");
            HandleClose(s_medalImageList);
            s_medalImageList = nullptr;
            break;
        default:
            break;
    }
    return UiCtlInstanceProc<CFeatDetail>(hdr, wparam, lparam);
}
