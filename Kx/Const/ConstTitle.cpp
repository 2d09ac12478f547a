/*
 * Hands out pointers to rows of three constant tables, one each for titles, heroes and feats,
 * after asserting that the index is in range.
 */
#include "Kx/Const/ConstTitle.h"

#include <iterator>

#include "Base/Rtl/Assert.h"

namespace {

#include "Kx/Const/ConstTitleData.inc"

// Adding or removing a row requires changing the count in the header too, or the build stops here.
static_assert(std::size(s_titleClientData) == TITLES);
static_assert(std::size(s_heroClientData) == HEROES);
static_assert(std::size(s_featData) == FEATS);

}  // namespace

const ConstTitle* ConstTitleGet(u32 index) {
    ASSERTMSG(index < std::size(s_titleClientData), "index < arrsize(s_titleClientData)");
    return &s_titleClientData[index];
}

const ConstHero* ConstHeroGet(u32 index) {
    ASSERTMSG(index < std::size(s_heroClientData), "index < arrsize(s_heroClientData)");
    return &s_heroClientData[index];
}

const ConstFeat* ConstFeatGet(u32 index) {
    ASSERTMSG(index < std::size(s_featData), "index < arrsize(s_featData)");
    return &s_featData[index];
}
