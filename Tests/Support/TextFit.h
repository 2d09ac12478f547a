// Screenshot checks of wrapped texts in the software-drawn windows: a text's ink is found by
// painting the window with and without it, its box opened down to the window's foot and the
// buttons taken away, so that nothing hides an overflow; it must lie inside the text's box, and
// that box off every button. The screenshots are left in the working folder as <name>.ppm.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Base/Os/Linux/OsWin.h"
#include "Kx/Alert/AlertDlg.h"

namespace TestSupport {

struct Ink {
    SoftRect box = {0, 0, 0, 0};
    bool any = false;
};

inline std::vector<u8> Bits(const COsWindow* window) {
    u32 w = 0, h = 0;
    OsWindowGetSize(window, &w, &h);
    const u8* bits = OsWindowGetBits(window);
    return bits ? std::vector<u8>(bits, bits + (size_t)w * h * 3) : std::vector<u8>();
}

inline void SaveScreenshot(const COsWindow* window, const std::string& name) {
    u32 w = 0, h = 0;
    OsWindowGetSize(window, &w, &h);
    const std::vector<u8> bits = Bits(window);
    if (FILE* f = std::fopen((name + ".ppm").c_str(), "wb")) {
        std::fprintf(f, "P6\n%u %u\n255\n", w, h);
        for (size_t i = 0; i + 2 < bits.size(); i += 3) {
            const u8 rgb[3] = {bits[i + 2], bits[i + 1], bits[i]};
            std::fwrite(rgb, 1, 3, f);
        }
        std::fclose(f);
    }
}

// Where the text control draws when nothing cuts or covers it.
inline Ink InkOf(CAlertDlg* dlg, CAlertCtlText* text) {
    u32 w = 0, h = 0;
    OsWindowGetSize(dlg, &w, &h);
    const SoftRect keep = text->m_rect;
    std::vector<std::pair<CAlertCtl*, SoftRect>> buttons;
    for (CAlertCtl* c : dlg->m_controls)
        if (dynamic_cast<CAlertCtlButton*>(c)) {
            buttons.emplace_back(c, c->m_rect);
            c->m_rect = {0, 0, 0, 0};  // empty: not drawn
        }
    text->m_rect.bottom = (i32)h;
    OsWindowRepaint(dlg);
    const std::vector<u8> with = Bits(dlg);
    const std::string saved = text->Text();
    text->SetData("", 1);
    OsWindowRepaint(dlg);
    const std::vector<u8> without = Bits(dlg);
    text->SetData(saved.c_str(), (u32)saved.size() + 1);
    text->m_rect = keep;
    for (auto& [c, r] : buttons)
        c->m_rect = r;
    OsWindowRepaint(dlg);

    Ink ink;
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const size_t at = ((size_t)y * w + x) * 3;
            if (at + 2 >= with.size() || !std::memcmp(&with[at], &without[at], 3))
                continue;
            if (!ink.any)
                ink.box = {(i32)x, (i32)y, (i32)x + 1, (i32)y + 1};
            ink.box = {std::min(ink.box.left, (i32)x), std::min(ink.box.top, (i32)y),
                       std::max(ink.box.right, (i32)x + 1), std::max(ink.box.bottom, (i32)y + 1)};
            ink.any = true;
        }
    return ink;
}

inline bool Inside(const SoftRect& in, const SoftRect& out) {
    return in.left >= out.left && in.top >= out.top && in.right <= out.right && in.bottom <= out.bottom;
}

inline bool Overlap(const SoftRect& a, const SoftRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

inline std::string Show(const SoftRect& r) {
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "}";
}

// Every wrapped text of the window fits its box, and no box of a text lies under a button.
inline void ExpectTextsFit(CAlertDlg* dlg, const std::string& name) {
    OsWindowRepaint(dlg);
    SaveScreenshot(dlg, name);
    u32 texts = 0;
    for (CAlertCtl* c : dlg->m_controls) {
        auto* text = dynamic_cast<CAlertCtlText*>(c);
        if (!text || !(text->m_textFlags & TEXT_FLAG_WRAP) || !*text->Text())
            continue;
        ++texts;
        const Ink ink = InkOf(dlg, text);
        ASSERT_TRUE(ink.any) << name << ": no text drawn";
        EXPECT_TRUE(Inside(ink.box, text->m_rect))
            << name << ": the text draws in " << Show(ink.box) << ", past its box " << Show(text->m_rect);
        for (CAlertCtl* b : dlg->m_controls) {
            if (dynamic_cast<CAlertCtlButton*>(b)) {
                EXPECT_FALSE(Overlap(text->m_rect, b->m_rect))
                    << name << ": the text's box " << Show(text->m_rect) << " runs under a button " << Show(b->m_rect);
            }
        }
    }
    EXPECT_GT(texts, 0u) << name;
}

}  // namespace TestSupport
