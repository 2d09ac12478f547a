#include "Tools/ContentBuilder/CbStoreText.h"

#include <iterator>
#include <map>
#include <string>

#include "Kx/Const/ConstStore.h"

namespace {

struct StoreText {
    u32 id;
    const char16_t* text;
};

// The window's own texts: the page buttons and the logo, the navigation bar and its cart list,
// the category names (tabs, list captions and start page rows), the details pane, the prices by currency, the start page, the skill list and the boxes.
constexpr StoreText STORE_TEXTS[] = {
    {33141, u"Thornvale Store"},
    {37736, u"Checkout"},
    {40542, u"Prices include any taxes that apply. Items bought are added to your account."},
    {38536, u"Checkout"},
    {32947, u"Cart"},
    {38551, u"Leave Store"},
    {40, u"Close"},
    {40824, u"Remove"},
    {34888, u"Quantity:"},
    {32948, u"Add to Cart"},
    {71948, u"Buy by Phone"},
    {54218, u"Show Skills"},
    {54242, u"This item is not available to your account."},
    {78980, u"Requires a campaign on your account."},
    {57695, u"Requires the first campaign on your account."},
    {78935, u"Requires %str1% on your account."},
    {33142, u"$%str1%"},
    {34889, u"%str1% €"},
    {34891, u"£%str1%"},
    {78936, u"Was %str1%, now %str2%"},
    {73491, u"Welcome to the Store"},
    {73492, u"See all"},
    {73493, u"New this season"},
    {73494, u"Adventures"},
    {73495, u"Account Upgrades"},
    {32943, u"Adventures"},
    {32944, u"Account Upgrades"},
    {80950, u"Learn More"},
    {353, u"Skills"},
    {38537, u"Leave the store? The items in your cart will be removed."},
    {41250, u"Please wait..."},
    {41252, u"Your cart is empty."},
    {40930, u"The store is not offered in %str1%, so it is shown in another language."},
};

// Product names from two word lists, the first by the index's last digit, the second by its
// tens, so that each of the 100 products has its own.
constexpr const char16_t* NAME_FIRST[10] = {u"Ember", u"Frost", u"Storm", u"Stone", u"Shadow",
                                            u"Dawn",  u"Iron",  u"Tide",  u"Thorn", u"Vale"};
constexpr const char16_t* NAME_SECOND[10] = {u"Pack",  u"Bundle", u"Set",   u"Chest", u"Kit",
                                             u"Cache", u"Trove",  u"Crate", u"Satchel", u"Collection"};

std::u16string ProductName(u32 product) {
    if (product == 19)
        return u"Extra Character Slot";
    if ((product >= 27 && product <= 29) || (product >= 49 && product <= 53))
        return std::u16string(NAME_FIRST[product % 10]) + u" Skill Pack";
    return std::u16string(NAME_FIRST[product % 10]) + u" " + NAME_SECOND[product / 10 % 10];
}

const std::map<u32, std::u16string>& Table() {
    static const std::map<u32, std::u16string> s_table = [] {
        std::map<u32, std::u16string> t;
        for (const StoreText& s : STORE_TEXTS)
            t[s.id] = s.text;
        for (u32 p = 0; p < STORE_PRODUCTS; ++p) {
            const ConstStoreProduct* record = ConstStoreGet(p);
            if (!record)
                continue;
            const std::u16string name = ProductName(p);
            t.emplace(record->data[CONST_STORE_WORD_TILE_NAME], name);
            t.emplace(record->data[CONST_STORE_WORD_NAME], name);
            t.emplace(record->data[CONST_STORE_WORD_DESCRIPTION],
                      u"The " + name + u" for every character of your account.");
        }
        t.erase(100298);  // the empty text stays empty
        return t;
    }();
    return s_table;
}

}  // namespace

const char16_t* CbStoreTextWord(u32 language, u32 textId) {
    if (language != 0)
        return nullptr;
    const auto& table = Table();
    const auto it = table.find(textId);
    return it == table.end() ? nullptr : it->second.c_str();
}
