#include "Tools/ContentBuilder/CbVendorText.h"

namespace {

struct VendorText {
    u32 id;
    const char16_t* text;
};

// The tabs by service, then the pages' own texts, then the texts of refused transactions by
// error code. The quantity text also counts lots on the trader's rows; the empty group's header
// takes the bag's name.
constexpr VendorText VENDOR_TEXTS[] = {
    {58765, u"Account Name"},
    {964, u"Buy"},
    {968, u"Collect"},
    {972, u"Craft"},
    {977, u"Customize"},
    {980, u"Guild Services"},
    {1008, u"Faction"},
    {1023, u"Register Guild"},
    {1036, u"Guild Cape"},
    {1038, u"Learn Skills"},
    {1045, u"Sell"},
    {1049, u"Buy"},
    {1056, u"Sell"},
    {36206, u"Heroes"},
    {1071, u"Unlock Items"},
    {1077, u"Unlock Skills"},
    {965, u"Choose an item to buy."},
    {967, u"Exit"},
    {1041, u"%str1% (empty)"},
    {1042, u"Equipped Items"},
    {1043, u"Gold:"},
    {1044, u"Quantity: %num1%"},
    {1046, u"Choose an item of yours to sell."},
    {1050, u"Request Quote"},
    {1051, u"Prices change with supply and demand: choose an item and ask for a quote."},
    {99907, u"Choose a scroll and ask for a quote."},
    {1052, u"Ask for a quote to see what this lot costs now."},
    {1053, u"Last price:"},
    {1054, u"Unknown"},
    {1057, u"Request Quote"},
    {1058, u"Choose an item of yours that this trader buys."},
    {1059, u"Ask for a quote to see what this lot fetches now."},
    {1062, u"Last price:"},
    {1063, u"Unknown"},
    {36303, u"Do you really want to sell %str1%?"},
    {58771, u"That name is not available."},
    {58770, u"That name cannot be used."},
    {1033, u"That guild name is already taken."},
    {1083, u"You do not have enough gold."},
    {1084, u"The transaction failed."},
    {1085, u"Your inventory is full."},
    {1086, u"You cannot carry any more gold."},
    {1087, u"That item is not for sale."},
    {1088, u"You do not have the items needed."},
    {1089, u"That item cannot be sold."},
    {1055, u"The trader has no more of that item."},
    {1064, u"The trader does not buy that item."},
    {1035, u"Your guild cannot have that."},
    {1034, u"Only the guild leader can do that."},
    {1091, u"You already have that."},
    {1090, u"You are not allowed to do that."},
    {1092, u"That is not available right now."},
    {1093, u"Please try again later."},
};

}  // namespace

const char16_t* CbVendorTextWord(u32 language, u32 textId) {
    if (language != 0)
        return nullptr;
    for (const VendorText& t : VENDOR_TEXTS)
        if (t.id == textId)
            return t.text;
    return nullptr;
}
