// Screenshot checks of the texts in the software-drawn windows: a wrapped text's ink is found by
// painting the window with and without it, its box opened down to the window's foot and the
// buttons taken away, so that nothing hides an overflow; it must lie inside the text's box, and
// that box off every button. A one-line text (labels, links, choices, button captions) is
// measured with its font: it must lie inside its box, and off every other one-line text. The
// screenshots are left in the working folder as <name>.ppm. A text that a later box or pattern
// covers whole is not shown and not checked. Also the user's languages that the
// embedded texts follow, by locale.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Base/Os/Linux/OsWin.h"
#include "Kx/Alert/AlertDlg.h"
#include "Kx/Alert/DnDlg.h"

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

// A control under a box or pattern added after it, which hides it whole.
inline bool Hidden(CAlertDlg* dlg, CAlertCtl* c) {
    bool after = false;
    for (CAlertCtl* other : dlg->m_controls) {
        if (after && (dynamic_cast<CAlertCtlBox*>(other) || dynamic_cast<CDnCtlPattern*>(other)) &&
            Inside(c->m_rect, other->m_rect))
            return true;
        after = after || other == c;
    }
    return false;
}

// A one-line text: where it draws, from its font's measure and its alignment in its box.
struct Line {
    u32 flags = 0;
    SoftRect box = {0, 0, 0, 0}, ink = {0, 0, 0, 0};
    std::string text;
};

// The font and box of a one-line control's text; false for any other control.
inline bool OneLine(CAlertCtl* c, Line* line) {
    u32 flags = 0;
    SoftRect box = c->m_rect;
    if (auto* text = dynamic_cast<CAlertCtlText*>(c)) {
        if (text->m_textFlags & TEXT_FLAG_WRAP)
            return false;
        flags = text->m_textFlags;
    } else if (auto* link = dynamic_cast<CAlertCtlLink*>(c)) {
        flags = link->m_textFlags;
    } else if (auto* choice = dynamic_cast<CDnCtlChoice*>(c)) {
        flags = choice->m_textFlags | TEXT_FLAG_UNDERLINE;  // as when hot
    } else if (dynamic_cast<CAlertCtlButton*>(c)) {
        flags = TEXT_FLAG_CENTER | TEXT_FLAG_VCENTER;
        box = {box.left + 2, box.top + 1, box.right - 2, box.bottom - 1};  // inside the bevel
    } else {
        return false;
    }
    if (!*c->Text())
        return false;
    line->flags = flags;
    line->box = box;
    line->text = c->Text();
    return true;
}

// Measures the lines with the window's fonts, which answer only while it paints: a control
// added for one paint does it.
class CLineProbe : public CAlertCtl {
public:
    explicit CLineProbe(std::vector<Line>* lines) : CAlertCtl(0, {0, 0, 0, 0}, 0), m_lines(lines) {}
    void Draw(SoftCanvas& canvas) override {
        for (Line& l : *m_lines) {
            const u32 slot = AlertTextSlot(canvas, l.flags);
            const i32 w = (i32)OsWindowMeasureText(canvas.window, slot, l.text.c_str());
            const i32 h = (i32)OsWindowGetFontHeight(canvas.window, slot);
            i32 left = l.box.left, top = l.box.top;
            if (l.flags & TEXT_FLAG_CENTER)
                left = (l.box.left + l.box.right - w) / 2;
            else if (l.flags & TEXT_FLAG_RIGHT)
                left = l.box.right - w;
            if (l.flags & TEXT_FLAG_VCENTER)
                top = (l.box.top + l.box.bottom - h) / 2;
            else if (l.flags & TEXT_FLAG_BOTTOM)
                top = l.box.bottom - h;
            l.ink = {left, top, left + w, top + h};
            m_measured += w > 0;
        }
    }
    std::vector<Line>* m_lines;
    u32 m_measured = 0;
};

inline std::vector<Line> MeasureLines(CAlertDlg* dlg) {
    std::vector<Line> lines;
    for (CAlertCtl* c : dlg->m_controls) {
        Line line;
        if (OneLine(c, &line) && !Hidden(dlg, c))
            lines.push_back(line);
    }
    CLineProbe probe(&lines);
    dlg->m_controls.Add(&probe);
    OsWindowRepaint(dlg);
    dlg->m_controls.Pop();
    EXPECT_EQ(probe.m_measured, (u32)lines.size()) << "a one-line text measured nothing";
    return lines;
}

// Every wrapped text of the window fits its box, and no box of a text lies under a button;
// every one-line text fits its box and meets no other.
inline void ExpectTextsFit(CAlertDlg* dlg, const std::string& name) {
    OsWindowRepaint(dlg);
    SaveScreenshot(dlg, name);
    const std::vector<Line> lines = MeasureLines(dlg);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        EXPECT_TRUE(Inside(line.ink, line.box))
            << name << ": \"" << line.text << "\" draws in " << Show(line.ink) << ", past its box " << Show(line.box);
        for (size_t j = 0; j < i; ++j) {
            EXPECT_FALSE(Overlap(line.ink, lines[j].ink))
                << name << ": \"" << line.text << "\" runs into \"" << lines[j].text << "\"";
        }
    }
    u32 texts = 0;
    for (CAlertCtl* c : dlg->m_controls) {
        auto* text = dynamic_cast<CAlertCtlText*>(c);
        if (!text || !(text->m_textFlags & TEXT_FLAG_WRAP) || !*text->Text() || Hidden(dlg, text))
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
    EXPECT_GT(texts + (u32)lines.size(), 0u) << name;
}

// The user's language, by the locale the embedded texts follow; restored at the end.
class Locale {
public:
    explicit Locale(const char* name) {
        const char* old = getenv("LC_ALL");
        m_had = old != nullptr;
        m_old = old ? old : "";
        setenv("LC_ALL", name, 1);
    }
    ~Locale() {
        if (m_had)
            setenv("LC_ALL", m_old.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
    Locale(const Locale&) = delete;
    Locale& operator=(const Locale&) = delete;

private:
    bool m_had;
    std::string m_old;
};

// A locale of each language the embedded texts have, and whether the plain windows show that
// language's own texts (their font has its letters) or English.
struct TextLocale {
    const char* locale;
    bool ownTexts;
};
inline constexpr TextLocale TEXT_LOCALES[] = {
    {"en_US.UTF-8", true},  {"ko_KR.UTF-8", false}, {"fr_FR.UTF-8", true}, {"de_DE.UTF-8", true},
    {"it_IT.UTF-8", true},  {"es_ES.UTF-8", true},  {"zh_TW.UTF-8", false}, {"zh_CN.UTF-8", false},
    {"ja_JP.UTF-8", false}, {"pl_PL.UTF-8", true},  {"ru_RU.UTF-8", true},
};

}  // namespace TestSupport
