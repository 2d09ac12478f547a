// The install-folder dialog.
#include "Base/Os/Linux/Install/InFolderDlg.h"

#include <cstdlib>
#include <cstring>

#include "Base/Os/Linux/Install/InFolder.h"
#include "Base/Os/Linux/Install/InStr.h"
#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Str.h"

namespace {

// Runs a modal folder picker: an edit field for the location above a folder tree that OnPaint
// draws and OnInput drives. Choosing a row calls Select, which writes its path and the product
// name into the edit field; that text, which the user may also change, is what the OK button
// checks. An accepted folder lands in m_chosen, from where InFolderDialog copies it out. Input and
// painting share m_selected and m_top: painting scrolls m_top to keep the selection in view, and
// clicks are turned into rows with it.
std::string Narrow(const char16_t* text) {
    char out[260 * 3];
    OsStrToNarrow(out, text ? text : u"", sizeof(out));
    return out;
}

}  // namespace

CInFolderDlg::CInFolderDlg(const char16_t* folder, std::string mountTable)
    : m_tree(std::move(mountTable)), m_callerFolder(Narrow(folder)) {}

bool CInFolderDlg::Open() {
    const bool ok = Create(InStrGet(3), 313, 178);
    if (OsWindowGetHandle(this))
        OsWindowCenter(OsWindowGetHandle(this));
    Add(INDLG_LOCATION_LABEL, OSCTL_STATIC, 6, 6, 244, 8, 0, "");
    Add(INDLG_LOCATION, OSCTL_EDIT, 6, 17, 244, 14, OSCTL_TABSTOP, m_callerFolder.c_str(), 259);
    Add(INDLG_FOLDERS_LABEL, OSCTL_STATIC, 6, 36, 244, 8, 0, "");
    // The tree takes the focus like any control; it is drawn here, not by the kit.
    Add(INDLG_TREE, OSCTL_STATIC, 6, 47, 244, 127, OSCTL_TABSTOP, "");
    Add(1, OSCTL_BUTTON, 257, 4, 50, 14, OSCTL_TABSTOP | OSCTL_DEFAULT, "");
    Add(2, OSCTL_BUTTON, 257, 22, 50, 14, OSCTL_TABSTOP, "");
    // The two arrays run in parallel: button 1 gets text 6, button 2 text 7. The count passed
    // below must match their length.
    static const int s_items[] = {0, INDLG_LOCATION_LABEL, INDLG_FOLDERS_LABEL, 1, 2};
    static const u32 s_textIndexes[] = {3, 1, 2, 6, 7};
    InStrSetDlgTexts(this, 5, s_items, s_textIndexes);
    // The home folder becomes the first root when it is set; the system root follows in any case.
    const char* home = getenv("HOME");
    if (home && *home)
        m_tree.AddRoot(home, home);
    m_tree.AddRoot("/", "/");
    return ok;
}

void CInFolderDlg::Select(i32 row) {
    const auto& rows = m_tree.Rows();
    // With an empty tree or a row out of range, the selection and the text stay as they are.
    if (row < 0 || row >= (i32)rows.size())
        return;
    m_selected = row;
    // The folder with the product name appended.
    std::string text = rows[(u32)row].path;
    // Avoids a double slash for the root, whose path already ends in one.
    if (text.empty() || text.back() != '/')
        text += "/";
    text += InStrGet(0);
    SetText(INDLG_LOCATION, text.c_str());
}

void CInFolderDlg::OnCommand(int id) {
    if (id == 1) {
        char16_t folder[260];
        OsStrToWide(folder, GetText(INDLG_LOCATION), 260);
        // On failure the check has already shown its message, and the dialog stays open for
        // another try. On success it has turned folder into a full path, so the copy comes after
        // it.
        if (InCheckInstallDir(OsWindowGetHandle(this), 260, folder)) {
            StrCopy(m_chosen, folder, 260);
            EndDialog(1);
        }
    } else if (id == 2) {
        EndDialog(0);
    }
}

void CInFolderDlg::OnInput(const OsInputEvent& e) {
    const OsCtl* tree = Find(INDLG_TREE);
    const bool treeFocused = m_focus >= 0 && m_controls[(u32)m_focus] == tree;
    // Must be the same height as in OnPaint, or clicks would land on the wrong row.
    const i32 rowH = (i32)OsWindowGetFontHeight(this, m_fontText) + 2;
    if (e.type == OSINPUT_KEY_DOWN && treeFocused) {
        const i32 count = (i32)m_tree.Rows().size();
        switch (e.code) {
            // Up stops at row 0 and Down at the last row. Each of these keys returns early, so the
            // base dialog does not see it.
            case KEY_UP: Select(m_selected > 0 ? m_selected - 1 : 0); Invalidate(); return;
            case KEY_DOWN: Select(m_selected + 1 < count ? m_selected + 1 : m_selected); Invalidate(); return;
            case KEY_RIGHT:
            case KEY_LEFT:
                // One comparison serves both keys: Left toggles only an expanded row, Right only a
                // collapsed one.
                if (m_selected >= 0 && m_tree.Rows()[(u32)m_selected].expanded == (e.code == KEY_LEFT))
                    m_tree.Toggle((u32)m_selected);
                Invalidate();
                return;
            default: break;
        }
    }
    if (e.type == OSINPUT_BUTTON_DOWN && tree && e.x >= tree->rect.left && e.x < tree->rect.right &&
        e.y >= tree->rect.top && e.y < tree->rect.bottom && rowH > 0) {
        // This click is not passed to the base class, so the focus is moved to the tree by hand.
        for (u32 i = 0; i < m_controls.Count(); ++i)
            if (m_controls[i] == tree)
                m_focus = (int)i;
        // Undoes the layout of OnPaint: with rows 14 high and m_top 5, a click 30 pixels below the
        // tree's top gives 5 + 28 / 14 = row 7.
        const i32 row = m_top + (e.y - tree->rect.top - 2) / rowH;
        if (row >= 0 && row < (i32)m_tree.Rows().size()) {
            // The marker area reaches from the tree's left edge to the end of the 10-pixel sign:
            // at depth 2 that is 4 + 24 + 10 = 38 pixels.
            const bool onMarker = e.x < tree->rect.left + 4 + (i32)m_tree.Rows()[(u32)row].depth * 12 + 10;
            if (e.flags == 1 || onMarker)
                m_tree.Toggle((u32)row);
            Select(row);
        }
        Invalidate();
        return;
    }
    COsDialog::OnInput(e);
}

void CInFolderDlg::OnPaint(u8* bits, u32 width) {
    // The base paints first, since the tree is drawn over the empty static control that holds its
    // place.
    COsDialog::OnPaint(bits, width);
    const OsCtl* tree = Find(INDLG_TREE);
    u32 w = 0, h = 0;
    OsWindowGetSize(this, &w, &h);
    const OsRect r = tree->rect;
    // Clipped to the window's size so that no pixel is written outside the picture; each pixel
    // takes 3 bytes.
    for (i32 y = r.top; y < r.bottom && y < (i32)h; ++y)
        for (i32 x = r.left; x < r.right && x < (i32)w; ++x) {
            const bool edge = y == r.top || y == r.bottom - 1 || x == r.left || x == r.right - 1;
            u8* p = bits + ((size_t)y * width + (size_t)x) * 3;
            p[0] = p[1] = p[2] = edge ? 0x80 : 0xFF;
        }
    const i32 rowH = (i32)OsWindowGetFontHeight(this, m_fontText) + 2;
    // A font without height would leave no usable rows to lay out.
    if (rowH <= 2)
        return;
    const auto& rows = m_tree.Rows();
    const i32 visible = (r.bottom - r.top - 4) / rowH;
    if (m_selected >= 0 && m_selected < m_top)
        m_top = m_selected;
    // With 8 visible rows and row 10 selected, m_top becomes 3, so that rows 3 to 10 show. A
    // selection above the view is handled just before.
    if (m_selected >= m_top + visible)
        m_top = m_selected - visible + 1;
    const u8 black[3] = {0, 0, 0}, white[3] = {0xFF, 0xFF, 0xFF};
    for (i32 i = 0; i < visible && m_top + i < (i32)rows.size(); ++i) {
        const InFolderItem& item = rows[(u32)(m_top + i)];
        const i32 top = r.top + 2 + i * rowH;
        const i32 left = r.left + 4 + (i32)item.depth * 12;
        const bool selected = m_top + i == m_selected;
        // The bar stays one pixel inside the frame on both sides and at the bottom.
        if (selected)
            for (i32 y = top; y < top + rowH && y < r.bottom - 1; ++y)
                memset(bits + ((size_t)y * width + (size_t)(r.left + 1)) * 3, 0x80, (size_t)(r.right - r.left - 2) * 3);
        const char* next;
        if (item.hasChildren)
            OsWindowDrawTextLine(this, m_fontText, selected ? white : black, {left, top, left + 10, top + rowH}, 0,
                                 item.expanded ? "-" : "+", &next);
        OsWindowDrawTextLine(this, m_fontText, selected ? white : black, {left + 12, top, r.right - 2, top + rowH}, 0,
                             item.name.c_str(), &next);
    }
}

bool InFolderDialog(u32 chars, char16_t* folder) {
    CInFolderDlg dlg(folder, InReadMountTable());
    dlg.Open();
    // After a cancel the caller's folder text is left untouched.
    if (!dlg.RunModal() || dlg.m_result != 1 || !dlg.m_chosen[0])
        return false;
    StrCopy(folder, dlg.m_chosen, chars);
    return true;
}
