// The texts of account features and promotions, and of the sources that grant them.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 ACCOUNT_FEATURES = 132;
constexpr u32 ACCOUNT_PROMOTIONS = 10;

struct ConstAccountPromotion {
    u32 title;
    u32 type;
    u32 name;
};

u32 ConstAccountGetFeatureText(u32 feature);
u32 ConstAccountGetPromotionType(u32 promotion);
u32 ConstAccountGetPromotionName(u32 promotion, u32 source);
u32 ConstAccountGetPromotionTitle(u32 promotion, u32 source);
u32 ConstAccountGetSourceText(u32 source);
u32 ConstAccountGetSourceTextB(u32 source);
u32 ConstAccountGetSourceTextC(u32 source);
u32 ConstAccountGetSourceFormat(u32 source);
