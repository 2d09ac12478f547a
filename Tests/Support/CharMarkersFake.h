// The character client's map markers and explored area as the compass asks for them through
// GmUiProcs, held by the test: markers by id (enumerated in id order) and the explored area's
// sides in cells and its bits. One set per process; Reset clears it.
#pragma once

#include <map>
#include <vector>

#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Ui/Game/GmUiProcs.h"

namespace TestSupport {

struct CharMarkersFake {
    std::map<u32, CharCliMarkerInfo> markers;
    u32 cells[2] = {0, 0};
    std::vector<u32> explored;

    static CharMarkersFake& Get() {
        static CharMarkersFake s_fake;
        return s_fake;
    }
    static void Reset() { Get() = CharMarkersFake{}; }
    // Sets the four marker and explored-area members of the table.
    static void Install(GmUiProcs* procs) {
        procs->charMarkerEnum = [](u32* cursor, CharCliMarkerInfo* out) {
            const auto& m = Get().markers;
            const auto it = m.lower_bound(*cursor);
            if (it == m.end() || it->first == 0xffffffffu)
                return false;
            *out = it->second;
            *cursor = it->first + 1;
            return true;
        };
        procs->charGetMarker = [](u32 id, CharCliMarkerInfo* out) {
            const auto& m = Get().markers;
            const auto it = m.find(id);
            *out = it == m.end() ? CharCliMarkerInfo{} : it->second;
            return it != m.end();
        };
        procs->charGetMapDims = [](u32* x, u32* y) { *x = Get().cells[0], *y = Get().cells[1]; };
        procs->charGetMapInfo = [](u32* words) -> const u32* {
            const std::vector<u32>& bits = Get().explored;
            *words = (u32)bits.size();
            return bits.empty() ? nullptr : bits.data();
        };
    }
};

}  // namespace TestSupport
