// The install-folder dialog: a location box, a folder tree and OK / Cancel.
#pragma once

#include "Base/Os/Linux/Install/InFolderTree.h"
#include "Base/Os/Linux/OsCtl.h"

enum : int {
    INDLG_LOCATION_LABEL = 101,
    INDLG_FOLDERS_LABEL = 102,
    INDLG_LOCATION = 103,
    INDLG_TREE = 104,
};

class CInFolderDlg : public COsDialog {
public:
    CInFolderDlg(const char16_t* folder, std::string mountTable);
    bool Open();
    void OnCommand(int id) override;
    void OnInput(const OsInputEvent& event) override;
    void OnPaint(u8* bits, u32 width) override;
    void Select(i32 row);

    CInFolderTree m_tree;
    i32 m_selected = -1;
    i32 m_top = 0;  // first row shown
    std::string m_callerFolder;
    char16_t m_chosen[260] = {};  // the confirmed folder
};

// Runs the dialog; true and the new folder when confirmed.
bool InFolderDialog(u32 chars, char16_t* folder);
