// The store's forms. The store is the whole screen, 1,024 by 768: a bar of 64 along the top holds
// the logo on the left and the navigation bar (the cart, checkout and leave) on the right; the
// category tabs lie under it (41 high, where the backdrop's band begins), and the shop's pages
// fill the rest: the start page and the promotion page from under the bar, the list page from
// under the tabs. The account and payment pages are framed panels of 640 by 520 in the middle
// (the checkout's wider and taller), with their Back buttons in the bottom left corner, their
// Next buttons in the bottom right one and the warning line between them.
#include "Tools/ContentBuilder/CbStoreForms.h"

namespace {

constexpr char16_t STORE_FORMS[] =
    u"[Store-Base]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"TopBar = 0, 0, 1024, 64, LRT\r\n"
    u"Logo = 16, 8, 240, 48, LT\r\n"
    u"NavBar = 544, 8, 464, 48, RT\r\n"
    u"Categories = 0, 64, 1024, 41, LRT\r\n"
    u"StartPage = 0, 64, 1024, 704, LRTB\r\n"
    u"Promo = 0, 64, 1024, 704, LRTB\r\n"
    u"Store = 0, 105, 1024, 663, LRTB\r\n"
    u"Checkout = 192, 124, 640, 520, LRTB\r\n"
    u"Confirm = 192, 124, 640, 520, LRTB\r\n"
    u"CreateLogin = 192, 124, 640, 520, LRTB\r\n"
    u"CreateNew = 192, 124, 640, 520, LRTB\r\n"
    u"LinkExisting = 192, 124, 640, 520, LRTB\r\n"
    u"PhonePayment = 192, 124, 640, 520, LRTB\r\n"
    u"BtnCancel = 16, 720, 120, 32, LB\r\n"
    u"BtnPrev = 16, 720, 120, 32, LB\r\n"
    u"BtnShopPrev = 16, 720, 120, 32, LB\r\n"
    u"BtnNext = 888, 720, 120, 32, RB\r\n"
    u"CheckoutNext = 888, 720, 120, 32, RB\r\n"
    u"NewNext = 888, 720, 120, 32, RB\r\n"
    u"LoginNext = 888, 720, 120, 32, RB\r\n"
    u"Warning = 152, 724, 720, 24, LRB\r\n"
    u"\r\n"
    u"[Store-Checkout]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"Checkout = 112, 80, 800, 620, LRTB\r\n"
    u"\r\n"
    u"[Store-CreateNew]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"CreateLogin = 192, 124, 640, 520, LRTB\r\n"
    u"CreateNew = 192, 124, 640, 520, LRTB\r\n"
    u"\r\n"
    u"[Store-Link]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"LinkExisting = 192, 124, 640, 520, LRTB\r\n"
    u"\r\n"
    u"[Store-PhonePay]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"PhonePayment = 192, 124, 640, 520, LRTB\r\n";

}  // namespace

std::u16string CbStoreForms() {
    return STORE_FORMS;
}
