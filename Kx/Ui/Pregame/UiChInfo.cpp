// The character info panel of the select screen: the selected character's name, professions,
// kind, chapter, level and last location, read from the summary the server keeps with it; a
// summary that cannot be read (or was upgraded from an older version) shows the name and a line
// saying so.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Pregame/UiChInt.h"
#include "Kx/Ui/Pregame/UiChSummary.h"

namespace {

constexpr u32 STYLE_LINE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr u32 TEXT_STYLE_NAME = 8;
constexpr u32 TEXT_LITERAL = 8, TEXT_NO_PROFESSION = 3, TEXT_LOCATION = 455, TEXT_ROLEPLAYING = 456,
              TEXT_PVP = 457, TEXT_LEVEL = 458, TEXT_UNREADABLE = 460, TEXT_GUILD_HALL = 511, TEXT_PROFESSIONS = 767;
// One past the last profession index, standing for "not known"; 0 is a different case, a character
// without a profession.
constexpr u32 PROFESSION_NONE = UI_CH_SUMMARY_PROFESSIONS;
// These bits are the ones UiChInfoLines::flags documents, so a change here must be made in the
// header too.
constexpr u32 FLAG_PVP = 1, FLAG_READABLE = 2, FLAG_VIS = 4;
constexpr float LEFT_INSET = 15, MIN_WIDTH = 256, MIN_HEIGHT = 140;
constexpr u32 ART_BACKGROUND = 296984;
constexpr float ART_SIZE = 128, ART_EXTEND = 36;
constexpr u32 ART_FLAGS = 7;
// The lines in the order they stand, top to bottom.
constexpr u32 LINE_ORDER[] = {UI_CH_INFO_CHILD_NAME,    UI_CH_INFO_CHILD_PROFESSIONS, UI_CH_INFO_CHILD_KIND,
                              UI_CH_INFO_CHILD_CHAPTER, UI_CH_INFO_CHILD_LEVEL,       UI_CH_INFO_CHILD_LOCATION,
                              UI_CH_INFO_CHILD_UNREADABLE};

// The panel is one text child per line. Show has UiChInfoDescribe work out the texts and then
// copies them to the children; the queries answer from the values kept by the last Show and don't
// read the record again.
class UiChInfo final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // The child ids run from 0 without gaps and double as indexes into UiChInfoLines, which is
        // what lets Show walk both together.
        for (u32 child = 0; child < UI_CH_INFO_CHILDREN; ++child)
            FrameCreate(m_frameId, child == UI_CH_INFO_CHILD_UNREADABLE ? 0 : STYLE_LINE, child, CtlTextProc, 0,
                        nullptr);
        FrameSetTextStyle(Line(UI_CH_INFO_CHILD_NAME), TEXT_STYLE_NAME);
        // Show writes to the children, so it has to come after the loop that creates them.
        Show(reinterpret_cast<const char16_t*>(createParam));
    }

    void Show(const char16_t* name) {
        StrCopy(m_name, name ? name : u"", GC_NAME_UNITS + 1);
        GcCharacterEntry record;
        GcGetCharacterEntry(m_name, &record);
        UiChInfoLines lines;
        // A record that isn't the one asked for needs no test here: UiChInfoDescribe compares the
        // names and falls back to the unreadable line.
        UiChInfoDescribe(m_name, record, &lines);
        for (u32 child = 0; child < UI_CH_INFO_CHILDREN; ++child) {
            const FrameId line = Line(child);
            FrameShow(line, lines.shown[child]);
            // A line without text is emptied explicitly, or it would keep the text of the
            // character shown before.
            if (lines.text[child].Count())
                CtlTextSetText(line, lines.text[child].Ptr());
            else
                CtlTextSetLiteral(line, u"");
        }
        m_chapter = lines.chapter;
        m_flags = lines.flags;
        m_profPrimary = lines.profPrimary;
        m_profSecondary = lines.profSecondary;
        // Lines may have appeared, vanished or changed height, so the old placement no longer
        // holds.
        FrameInvalidateLayout(m_frameId);
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        // The width is held at 0 or more, since a frame narrower than the inset would otherwise
        // give a negative one.
        const float gap = FrameGetFontHeight(m_frameId) / 2, width = std::max(0.0f, f.x1 - f.x0 - LEFT_INSET);
        float top = f.y1;
        for (u32 child : LINE_ORDER) {
            const FrameId line = Line(child);
            // A hidden line takes neither height nor gap, so the lines below move up: for a PvP
            // character the level follows the kind directly.
            if (!FrameIsShown(line))
                continue;
            const FrameVec2 size = FrameMeasure(line, {width, f.y1 - f.y0});
            FrameSetRect(line, {f.x0 + LEFT_INSET, top - size.y}, {width, size.y});
            top -= size.y + gap;
        }
    }

    void OnMeasure(FrameMsgMeasure& measure) override {
        const float gap = FrameGetFontHeight(m_frameId) / 2;
        float width = 0, height = 0;
        bool first = true;
        for (u32 child : LINE_ORDER) {
            const FrameId line = Line(child);
            if (!FrameIsShown(line))
                continue;
            const FrameVec2 size = FrameMeasure(line, {measure.maxWidth - LEFT_INSET, measure.maxHeight});
            width = std::max(width, size.x);
            height += size.y + (first ? 0 : gap);
            first = false;
        }
        measure.answer[0] = std::max(width + LEFT_INSET, MIN_WIDTH);
        measure.answer[1] = std::max(height, MIN_HEIGHT);
    }

    i32 Chapter() const { return m_chapter; }
    u32 IsPvp() const { return m_flags & FLAG_PVP ? 1 : 0; }
    u32 ProfPrimary() const { return m_profPrimary; }
    u32 ProfSecondary() const { return m_profSecondary; }
    u32 IsReadable() const { return m_flags & FLAG_READABLE ? 1 : 0; }

private:
    FrameId Line(u32 child) const { return FrameGetChild(m_frameId, child); }

    char16_t m_name[GC_NAME_UNITS + 1] = {};
    // Until the first Show the fields hold the same answers as an unreadable summary: chapter -1,
    // no flags and professions not known.
    i32 m_chapter = -1;
    u32 m_flags = 0;
    u32 m_profPrimary = PROFESSION_NONE;
    u32 m_profSecondary = PROFESSION_NONE;
};

// The answer word of a query, which the sender must give.
template <class T>
T& Answer(uintptr_t lparam, const char* name) {
    // T must be the type the sender's pointer has, i32 for the chapter and u32 for the others,
    // because the cast cannot check it.
    ASSERTMSG(lparam, name);
    return *reinterpret_cast<T*>(lparam);
}

}  // namespace

void UiChInfoDescribe(const char16_t* name, const GcCharacterEntry& record, UiChInfoLines* out) {
    // Every output is reset first, so the caller may reuse the structure and the early return
    // below leaves the unreadable answers in place.
    for (u32 child = 0; child < UI_CH_INFO_CHILDREN; ++child) {
        out->text[child].Clear();
        out->shown[child] = false;
    }
    out->chapter = -1;
    out->flags = 0;
    out->profPrimary = out->profSecondary = PROFESSION_NONE;
    // UiChNameIs takes null and "" as equal, so an empty name would match an empty record; the
    // second test rules that out.
    const bool listed = UiChNameIs(name, record.name) && record.name[0];
    if (!listed)
        LogMsg(2, "Character info: no listed character of the name asked for");
    TextEncodeToBuffer(&out->text[UI_CH_INFO_CHILD_NAME], TEXT_LITERAL, TEXT_PARAM_LITERAL1, name ? name : u"", 0u);
    out->shown[UI_CH_INFO_CHILD_NAME] = true;
    UiChSummary summary;
    UiChSummaryInit(&summary);
    bool upgraded = false;
    // The record's own byte count is capped, so the decoder is never told of more than
    // GC_SUMMARY_BYTES.
    const u32 bytes = std::min(record.summaryBytes, GC_SUMMARY_BYTES);
    // The order matters: decoding is tried only for a listed character, and upgraded is read only
    // after the decoder has had the chance to set it. An upgraded summary counts as unreadable
    // even though it decoded.
    if (!listed || !UiChSummaryDecode(&summary, bytes, record.summary, &upgraded) || upgraded) {
        TextEncodeIdToBuffer(&out->text[UI_CH_INFO_CHILD_UNREADABLE], TEXT_UNREADABLE);
        out->shown[UI_CH_INFO_CHILD_UNREADABLE] = true;
        return;
    }
    const u32 chapter = UiChSummaryGetChapter(summary);
    // The query answers the field as stored, while the chapter's text below goes by
    // UiChSummaryGetChapter.
    out->chapter = (i32)summary.chapter;
    out->profPrimary = UiChSummaryGetProfession(summary);
    out->profSecondary = summary.profSecondary;
    out->flags = FLAG_READABLE | (summary.isPvp ? FLAG_PVP : 0) | (summary.visFlag ? FLAG_VIS : 0);
    // These lines are shown even if their text stays empty, as the location does when no place is
    // known; only the chapter is hidden again, for PvP.
    for (u32 child : {UI_CH_INFO_CHILD_CHAPTER, UI_CH_INFO_CHILD_LEVEL, UI_CH_INFO_CHILD_LOCATION,
                      UI_CH_INFO_CHILD_PROFESSIONS, UI_CH_INFO_CHILD_KIND})
        out->shown[child] = true;
    // Location: the guild hall, else the map's name; nothing when neither is known.
    u32 place = 0;
    // The guild hall is tested first, so it wins when the summary has both a guild and a map.
    if (UiChSummaryHasGuild(summary))
        place = TEXT_GUILD_HALL;
    else if (UiChSummaryHasMap(summary))
        place = ConstMissionGet(summary.mapId)[MISSION_WORD_TEXT_A];
    if (place) {
        // Holds the encoded place name while it is nested in the location text, so it must live
        // until that call returns.
        TextBuffer placeName;
        TextEncodeToBuffer(&out->text[UI_CH_INFO_CHILD_LOCATION], TEXT_LOCATION, TEXT_PARAM_SEGMENT1,
                           TextEncodeIdToBuffer(&placeName, place), 0u);
    }
    if (summary.isPvp) {
        TextEncodeIdToBuffer(&out->text[UI_CH_INFO_CHILD_KIND], TEXT_PVP);
        out->shown[UI_CH_INFO_CHILD_CHAPTER] = false;
    } else {
        TextEncodeIdToBuffer(&out->text[UI_CH_INFO_CHILD_KIND], TEXT_ROLEPLAYING);
        // Chapter 0 has no text to look up, so the line stays empty.
        if (chapter)
            TextEncodeIdToBuffer(&out->text[UI_CH_INFO_CHILD_CHAPTER], ConstChapterGet(chapter));
    }
    TextEncodeToBuffer(&out->text[UI_CH_INFO_CHILD_LEVEL], TEXT_LEVEL, TEXT_PARAM_NUM1, summary.level, 0u);
    const u32 primary = out->profPrimary, secondary = out->profSecondary;
    TextBuffer& professions = out->text[UI_CH_INFO_CHILD_PROFESSIONS];
    // Both names appear only for a secondary from 1 to PROFESSION_NONE - 1. With primary 3 and
    // secondary 5 the two are joined through TEXT_PROFESSIONS; with secondary 0 the name of 3
    // stands alone, and with both 0 the line reads TEXT_NO_PROFESSION.
    if (secondary > 0 && secondary < PROFESSION_NONE) {
        TextBuffer first, second;
        TextEncodeToBuffer(&professions, TEXT_PROFESSIONS, TEXT_PARAM_SEGMENT1,
                           TextEncodeIdToBuffer(&first, ConstCharGetProfessionName(primary)), TEXT_PARAM_SEGMENT1 + 1,
                           TextEncodeIdToBuffer(&second, ConstCharGetProfessionName(secondary)), 0u);
    } else {
        TextEncodeIdToBuffer(&professions, primary ? ConstCharGetProfessionName(primary) : TEXT_NO_PROFESSION);
    }
}

i32 UiChInfoProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The panel's own messages are answered here with 1; all others, creation, layout and
    // measuring among them, go on to the instance procedure.
    switch (hdr.msgId) {
        case UI_CH_INFO_MSG_GET_CHAPTER: Answer<i32>(lparam, "chapter") = UiCtlInstanceGet<UiChInfo>(hdr)->Chapter(); return 1;
        case UI_CH_INFO_MSG_IS_PVP: Answer<u32>(lparam, "isPvp") = UiCtlInstanceGet<UiChInfo>(hdr)->IsPvp(); return 1;
        case UI_CH_INFO_MSG_GET_PROF_PRIMARY:
            Answer<u32>(lparam, "profPrimary") = UiCtlInstanceGet<UiChInfo>(hdr)->ProfPrimary();
            return 1;
        case UI_CH_INFO_MSG_GET_PROF_SECONDARY:
            Answer<u32>(lparam, "profSecondary") = UiCtlInstanceGet<UiChInfo>(hdr)->ProfSecondary();
            return 1;
        case UI_CH_INFO_MSG_IS_READABLE:
            Answer<u32>(lparam, "summaryIsValid") = UiCtlInstanceGet<UiChInfo>(hdr)->IsReadable();
            return 1;
        // A null name is allowed: Show turns it into an empty one, which ends in the unreadable
        // line.
        case UI_CH_INFO_MSG_SHOW: UiCtlInstanceGet<UiChInfo>(hdr)->Show(reinterpret_cast<const char16_t*>(wparam)); return 1;
        default: return UiCtlInstanceProc<UiChInfo>(hdr, wparam, lparam);
    }
}

// The panel's picture behind its content, reaching 36 units below it.
i32 UiChInfoBackgroundProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == FRAME_MSG_PAINTED) {
        const auto& painted = *reinterpret_cast<const FramePaintedMsg*>(wparam);
        char16_t path[3];
        FilePathFromId(ART_BACKGROUND, path);
        const FrameRect& r = painted.rect;
        // y grows upward, so the picture is lengthened downward by lowering y0: a frame from 100
        // to 240 is painted from 64 to 240.
        FrameAddArt(hdr.frameId, {r.x0, r.y0 - ART_EXTEND, r.x1, r.y1}, path, {(u32)ART_SIZE, (u32)ART_SIZE}, {0, 0},
                    {(u32)ART_SIZE, (u32)ART_SIZE}, ART_FLAGS, 0, 0, nullptr);
    }
    // The paint message is passed on as well, so the default handling still runs after the picture
    // is added.
    return FrameDefProc(hdr, wparam, lparam);
}
