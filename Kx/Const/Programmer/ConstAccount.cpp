/*
 * Chooses text ids for account features, promotions and grant sources. Promotions come from a
 * table; features and sources are decided by switches and comparisons. For promotion names and
 * titles the source is looked at first and may replace the table's text.
 */
#include "Kx/Const/Programmer/ConstAccount.h"

#include <iterator>

#include "Base/Rtl/Assert.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Const/ConstTextIds.h"

namespace {

const ConstAccountPromotion s_promotion[] = {
#include "Kx/Const/Programmer/ConstAccountData.inc"
};
static_assert(std::size(s_promotion) == ACCOUNT_PROMOTIONS);

const ConstAccountPromotion& Promotion(u32 promotion) {
    ASSERTMSG(promotion < ACCOUNT_PROMOTIONS, "promotion < ACCOUNT_PROMOTIONS");
    return s_promotion[promotion];
}

}  // namespace

u32 ConstAccountGetFeatureText(u32 feature) {
    ASSERTMSG(feature < ACCOUNT_FEATURES, "accountFeature < ACCOUNT_FEATURES");
    switch (feature) {
        case 1: return CONST_TEXT_ACCOUNT_FEATURE_1;
        // Features 44 and 45 share the texts of 2 and 3; a feature without a text gives
        // CONST_TEXT_NONE.
        case 2: case 44: return CONST_TEXT_ACCOUNT_FEATURE_2;
        case 3: case 45: return CONST_TEXT_ACCOUNT_FEATURE_3;
        case 4: return CONST_TEXT_ACCOUNT_FEATURE_4;
        case 5: return CONST_TEXT_ACCOUNT_FEATURE_5;
        case 36: return CONST_TEXT_ACCOUNT_FEATURE_36;
        default: return CONST_TEXT_NONE;
    }
}

u32 ConstAccountGetPromotionType(u32 promotion) {
    return Promotion(promotion).type;
}

u32 ConstAccountGetPromotionName(u32 promotion, u32 source) {
    // The row is fetched before the source is examined, so the promotion must be valid even when
    // its name is not used.
    const ConstAccountPromotion& p = Promotion(promotion);
    switch (source) {
        case 79: return CONST_TEXT_PROMOTION_NAME_79;
        case 81: return CONST_TEXT_PROMOTION_NAME_81;
        case 82: return CONST_TEXT_PROMOTION_NAME_82;
        default: return p.name;
    }
}

u32 ConstAccountGetPromotionTitle(u32 promotion, u32 source) {
    const ConstAccountPromotion& p = Promotion(promotion);
    // Only source 79 replaces the title, whereas 81 and 82 replace just the name.
    return source == 79 ? CONST_TEXT_PROMOTION_TITLE_79 : p.title;
}

u32 ConstAccountGetSourceText(u32 source) {
    if (source == 78)
        return CONST_TEXT_SOURCE_78;
    // Both ends are included: 97 gets the shared text, 77 and 98 get the other one.
    return source >= 79 && source <= 97 ? CONST_TEXT_SOURCE_79_97 : CONST_TEXT_SOURCE_OTHER;
}

u32 ConstAccountGetSourceTextB(u32 source) {
    return source == 78 ? CONST_TEXT_SOURCE_B_78 : CONST_TEXT_SOURCE_B_OTHER;
}

u32 ConstAccountGetSourceTextC(u32 source) {
    return source == 78 ? CONST_TEXT_SOURCE_C_78 : CONST_TEXT_SOURCE_C_OTHER;
}

// A source without a format gives 0, not CONST_TEXT_NONE.
u32 ConstAccountGetSourceFormat(u32 source) {
    switch (source) {
        case 79: return 345011;
        case 80: return 344388;
        case 81: return 359267;
        case 82: return 359265;
        default: return 0;
    }
}
