/*
 * Builds a page of the account's characters, one text frame a row, and logs their names in one
 * line. Creation reads the entries by index until there are no more or the row table is full;
 * layout then places only the rows that were counted.
 */
#include "Kx/Ui/Pregame/UiCharList.h"

#include <string>

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Kx/Net/Cli/GcCli.h"

namespace {

constexpr u32 MAX_ROWS = 64;
constexpr float ROW_HEIGHT = 24, ROW_WIDTH = 320, TOP = 160;

class UiCharList final : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        std::string names;
        u32 count = 0;
        GcCharacterEntry entry{};
        for (u32 index = 0; count < MAX_ROWS && GcGetCharacterByIndex(index, &entry); ++index) {
            // One unit longer than the name, so a name that fills all GC_NAME_UNITS still ends in
            // zero.
            char16_t name[GC_NAME_UNITS + 1] = {};
            for (u32 i = 0; i < GC_NAME_UNITS && entry.name[i]; ++i)
                name[i] = entry.name[i];
            const FrameId row = FrameCreate(m_frameId, 0, count, CtlTextProc, 0, nullptr);
            CtlTextSetLiteral(row, name);
            m_rows[count] = row;
            names += count ? ", " : "";
            for (const char16_t* c = name; *c; ++c)
                names += (char)(*c >= 0x20 && *c < 0x7F ? *c : '?');
            ++count;
        }
        m_count = count;
        LogMsg(2, "Character list: %u: %s", count, names.c_str());
    }

    CtlAnswer OnLayout(const FrameMsgHeader&, const FrameMsgLayout& layout) {
        const float cx = (layout.frame.x0 + layout.frame.x1) / 2;
        for (u32 i = 0; i < m_count; ++i) {
            // Y grows upwards here: row 0 has its top 160 below the frame's upper edge, row 1 at
            // 184.
            const float top = layout.frame.y1 - TOP - ROW_HEIGHT * (float)i;
            FrameSetRect(m_rows[i], {cx - ROW_WIDTH / 2, top - ROW_HEIGHT}, {ROW_WIDTH, ROW_HEIGHT});
        }
        return CTL_PASS;
    }

private:
    FrameId m_rows[MAX_ROWS] = {};
    u32 m_count = 0;
};

}  // namespace

i32 UiCharListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<UiCharList>(hdr, wparam, lparam);
}
