// The start-up update splash: asks the file servers which build of the program is current,
// downloads and installs a newer one (replacing this program or installing it), fills the
// archive from installation discs when asked, and makes sure the start-up manifest is in the
// archive, with a 512 x 360 software-drawn window showing what happens. Also the install-
// choice window of a program started outside its installed location.
#pragma once

#include "Base/Rtl/Types.h"
#include "Kx/Alert/DnDlg.h"
#include "Net/FileCli/FileCli.h"

// Install choices of DnInstallChoiceRun.
enum : u32 {
    DN_CHOICE_RUN_HERE = 0,
    DN_CHOICE_REINSTALL = 1,
    DN_CHOICE_UNINSTALL = 2,
    DN_CHOICE_CLOSED = 3,
};

// Files asked for by the manifest step (FcRequestFiles flags): post a completion, and with
// the image option the whole dependency table.
constexpr u32 DN_MANIFEST_FLAGS = 0x02;
constexpr u32 DN_MANIFEST_IMAGE_FLAGS = 0x42;

class CDnSplash : public CDnDlg {
public:
    CDnSplash();
    ~CDnSplash() override;
    // One round with the file client's state; false ends the run.
    virtual bool Update(u32 state, const FcProgress& progress) = 0;
    virtual bool IsReadyToPatch() = 0;
    int m_state = 0;
};

class CDnSplashUpdate : public CDnSplash {
public:
    bool Update(u32 state, const FcProgress& progress) override;
    bool IsReadyToPatch() override { return m_state == 1; }
    void OnCommand(int id) override;
    void ProgressText(u32 state, const FcProgress& progress);

    u32 m_lastSignature = 0;
    u32 m_lastTextTime = 0;
    bool m_textShown = false;
};

class CDnSplashInstall : public CDnSplash {
public:
    bool Update(u32 state, const FcProgress& progress) override;
    bool IsReadyToPatch() override { return m_state == 4; }
    void OnCommand(int id) override;
    // The connect screen's bar and glint; true when it is time to go on.
    bool PseudoProgress(bool connected);
    void ShowConnect();
    void ShowChooseFolder();
    void ShowDownloading();
    void ShowFailure(u32 text, bool corner);

    int m_lastBar = -1;
    u32 m_connectStart = 0;
    u32 m_glintStart = 0;
};

class CDnInstallChoiceDlg : public CDnDlg {
public:
    CDnInstallChoiceDlg(const char16_t* installedPath, bool uninstallOption);
    void OnCommand(int id) override;
    int m_result = -1;
};

bool DnSplashRun(bool installMode, bool imageOption, bool updateOrRepair);
// Why the last DnSplashRun stopped (DN_UPDATE_*).
u32 DnSplashGetResult();
void DnSplashDestroy();
CDnSplash* DnSplashGet();
bool DnSplashPatchExe(u32 programFileId);
// The bar value of the connect screen t ms after it began (0 ... 4,096).
u32 DnSplashPseudoBar(u32 t);
