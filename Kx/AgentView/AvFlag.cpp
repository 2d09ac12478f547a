// The command flags standing on the ground: one effect model (a ghost) per flag 0..7, placed
// and removed by the windows' flag commands, gone for good when its ghost ends by itself.
#include <cmath>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Kx/AgentView/AvGhost.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvWorld.h"

namespace {

constexpr u32 FLAG_FILES[AV_FLAGS] = {254690, 254695, 254696, 254697, 254695, 254695, 254695, 254695};

std::vector<AvGhost*>& Flags() {
    static std::vector<AvGhost*> s_flags;
    return s_flags;
}

// A flag's ghost ended by itself: its slot is emptied.
void OnFlagDestroyed(AvGhost* ghost) {
    for (AvGhost*& g : Flags()) {
        if (g == ghost) {
            g = nullptr;
            return;
        }
    }
    ASSERTMSG(false, "index != count");
}

void Remove(u32 flag) {
    std::vector<AvGhost*>& flags = Flags();
    if (flag >= flags.size() || !flags[flag])
        return;
    AvGhost* g = flags[flag];
    flags[flag] = nullptr;
    AvGhostSetDestroyCallback(g, nullptr);
    AvGhostDestroy(g);
}

}  // namespace

void AvFlagSet(u32 flag, const f32 point[2], u32 plane) {
    if (flag >= AV_FLAGS) {
        LogMsg(2, "AgentView: flag %u past the last, refused", flag);
        return;
    }
    Remove(flag);
    if (!AvManagerIsActive())
        return;
    std::vector<AvGhost*>& flags = Flags();
    if (flags.size() <= flag)
        flags.resize(flag + 1, nullptr);
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(FLAG_FILES[flag], path);
    AgentPoint ground{point[0], point[1], plane, nullptr};
    const f32 at[3] = {point[0], point[1], AvProcs().mapGetAltitude(&ground, 1.0f)};
    AvGhost* g = AvGhostCreateFromFile(path, 0, INFINITY, at, GHOST_FLAG_NO_PRELOAD);
    ASSERTMSG(g, "s_flagGhostArray[flag]");
    flags[flag] = g;
    AvGhostSetDestroyCallback(g, OnFlagDestroyed);
}

void AvFlagClear(u32 flag) {
    Remove(flag);
}

bool AvFlagIsSet(u32 flag) {
    return flag < Flags().size() && Flags()[flag];
}

void AvFlagShutdown() {
    std::vector<AvGhost*>().swap(Flags());
}
