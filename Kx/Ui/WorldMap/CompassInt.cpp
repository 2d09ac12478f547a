#include "Kx/Ui/WorldMap/CompassInt.h"

#include "Base/Rtl/Assert.h"
#include "Kx/Ui/Game/GmUiProcs.h"

namespace {

// The two numberings match flag for flag; the tables keep the conversion in one place.
constexpr u32 AV_TO_AI[COMPASS_FLAGS] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr u32 AI_TO_AV[COMPASS_FLAGS] = {0, 1, 2, 3, 4, 5, 6, 7};

}  // namespace

u32 CompassIntAvFlagToAiFlag(u32 avFlag) {
    ASSERTMSG(avFlag < COMPASS_FLAGS, "avFlag < AI_COMMAND_FLAGS");
    return AV_TO_AI[avFlag];
}

u32 CompassIntAiFlagToAvFlag(u32 aiFlag) {
    ASSERTMSG(aiFlag < COMPASS_FLAGS, "aiFlag < AI_COMMAND_FLAGS");
    return AI_TO_AV[aiFlag];
}

u32 CompassIntGetHeroAgent(u32 commandFlag) {
    ASSERTMSG(commandFlag >= 1 && commandFlag < COMPASS_FLAGS, "commandFlag < AI_COMMAND_FLAGS");
    float unused[2];
    return GmProcs().charHeroActiveAgent(commandFlag, unused);
}
