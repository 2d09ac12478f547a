// The program's wiring: every procedure table the layers take at start-up is filled here, so
// that one file shows what runs.
//
// How a module wires itself in. A layer that calls a module built apart from it (or above it)
// calls it through a table of procedures that the layer owns (GrModuleProcs, PrefModuleProcs,
// MainModuleProcs, DnInstallProcs, ...). A member left null gives the answer of an empty
// module, written beside it in the table's header, so a test program that wires nothing still
// runs. When you build a module:
//   1. set its members in the Wire* procedure of its table below;
//   2. delete its line from "Slots of modules not built yet" (and its objects from the list of
//      unwired objects, if it had any there).
// Tests install their fakes through the same tables (the table's setter, or GrFake's
// SetModuleProc), never by which definition the linker picks; nothing here is weak.
//
// Slots of modules not built yet (each member named is left null here):
//   GrModuleProcs    lightSelect, lightGetAmbient, lightResetSlots, lightResetUsed,
//                    lightEndFrame                                   lights
//   GrModuleProcs    textureGetDataId, textureFlushUpdates, textureResetFrameBudget,
//                    textureEndFrame, textureCubeEndFrame            textures
//   GrModuleProcs    fontEndFrame, fontColorCacheAge                 fonts
//   GrMaterialSlots  textureIsIdle, textureGetCopyCount, textureGetType, textureGetDataId
//                                                                    textures
//   GrMaterialSlots  stageCompilePass                                lights and the stage compiler
//   GrModuleProcs    modelQueueRelease, modelQueueForRender, modelGetSubmodelTransforms,
//                    modelGetPerturbTransforms, modelGetTextureTransformArray,
//                    modelGetSpheres, modelGetWorldTransform         graphics models
//   GrModuleProcs    geosetCreate, modelCreate                       geosets and graphics models
//   PrefModuleProcs  getMapping                                      game UI's preference mapping
//   PrefModuleProcs  keyDefaults                                     constant tables' key bindings
//   PrefModuleProcs  chatLanguageIsValid                             chat languages
//   MainModuleProcs  uiStartup, uiShutdown, uiCreateRoot, uiSetFrameRateLimit
//                                                                    user interface shell
//   MainModuleProcs  modelSetRetain, modelSuppressImpostors, modelForceFullTexDetail,
//                    modelShutdown                                   models
//   MainModuleProcs  sndSetFocus, sndSetValue, sndSetDevice, sndLoadMixerProfile,
//                    sndLoadReverbProfile, sndStartup, sndShutdown   sound
//   MainModuleProcs  agClearAll                                      agents
//   MainModuleProcs  cpsStartup, cpsShutdown                         composite models
//   GcAgentConnectionProc (GcSetAgentConnectionProc)                 agents
#include "Kx/Main/MainWire.h"

#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/Install/OsPatch.h"
#include "Engine/Event/Evt.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Download/DnHost.h"
#include "Kx/Main/MainModules.h"
#include "Kx/Net/Cli/GcAgent.h"
#include "Kx/Pref/PrefModules.h"
#include "Platform/Sdl/Sdl.h"

namespace {

// ---- The download layer: the installer, the self-patcher and the event loop ----------------

void SetChapter(u32 chapter) {
    InSetChapter((int)chapter);
}

// The file client's writer registers one quit procedure on the client context.
void (*s_writerQuit)() = nullptr;

void WriterQuitHandler(const EvtHeader*, const void*) {
    if (s_writerQuit)
        s_writerQuit();
}

void* ContextGet() {
    return EvtContextGet();
}

void SignalCompletion(void* context, u32 id) {
    EvtSignal(static_cast<EvtContext*>(context), id);
}

bool PostMessage(void* context, u32 source, u32 msgId, const void* data, u32 bytes) {
    return EvtPostMessage(static_cast<EvtContext*>(context), source, msgId, data, bytes) != 0;
}

void RegisterQuit(void (*handler)()) {
    s_writerQuit = handler;
    EvtRegisterHandler(EVENT_QUIT, WriterQuitHandler, 0);
}

void WireDownload() {
    DnInstallProcs install{};
    install.isAdministrator = InIsAdministrator;
    install.getInstallPath = InGetInstallPath;
    install.getCdPath = InGetCdPath;
    install.setChapter = SetChapter;
    install.installAndPatch = InInstallAndPatch;
    install.patchRun = OsPatchRun;
    install.patchCheck = OsPatchCheck;
    DnSetInstallProcs(&install);
    const DnEventProcs events = {ContextGet, SignalCompletion, PostMessage, RegisterQuit};
    DnSetEventProcs(&events);
}

// ---- The graphics core's neighbours ---------------------------------------------------------

void WireGraphics() {
    GrModuleProcs gr{};
    GrSetModuleProcs(&gr);
    GrDeviceSetInterfaceEntry(GR_INTERFACE_D3D9, Dx9DdiEntry);
    GrMaterialSlots material{};
    GrMaterialSetSlots(&material);
}

// ---- The preferences ------------------------------------------------------------------------

void WirePreferences() {
    PrefModuleProcs pref{};
    PrefSetModuleProcs(&pref);
}

// ---- The game connection --------------------------------------------------------------------

void WireGameConnection() {
    GcSetAgentConnectionProc(nullptr);
}

// ---- The main body --------------------------------------------------------------------------

void WireMainBody() {
    MainModuleProcs main{};
    MainSetModuleProcs(&main);
}

}  // namespace

bool MainWireInstall() {
    // The window back end: without a display the program still runs.
    const bool windows = SdlInstall();
    WireDownload();
    WireGraphics();
    WirePreferences();
    WireGameConnection();
    WireMainBody();
    return windows;
}

void MainWireUninstall(bool windows) {
    if (windows) {
        SdlUninstall();
        SdlShutdown();
    }
}
