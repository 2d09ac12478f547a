// The wiring of the platform and the engine: the download layer (the installer, the self-patcher
// and the event loop), the graphics core and its device, input methods, the crash report, the
// frames' controls and sound. See the head of MainWire.cpp for the rule and the list of slots.
#include "Kx/Main/MainWireInternal.h"

#include "Base/Os/Linux/Exe/ErrDump/Err.h"
#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/Install/OsPatch.h"
#include "Base/Os/Linux/OsInputIme.h"
#include "Base/Os/Linux/OsInstance.h"
#include "Base/Os/Linux/OsWin.h"
#include "Engine/Controls/Ctl3dModel.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/Fnt/FntColor.h"
#include "Engine/Gr/Fnt/GrFont.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Sound/Artistry/Artistry.h"
#include "Engine/Sound/SndCache.h"
#include "Engine/Sound/SndDsDev.h"
#include "Engine/Sound/SndFModDev.h"
#include "Engine/Sound/SndGenMusic.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Sound/SndReverb.h"
#include "Kx/Download/DnApi.h"
#include "Kx/Download/DnBloat.h"
#include "Kx/Download/DnHost.h"
#include "Kx/Download/DnTexture.h"
#include "Platform/Ime/Ime.h"
#include "Platform/Sdl/Sdl.h"

// ---- The download layer: the installer, the self-patcher and the event loop -----------------

namespace {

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

// A downloaded map is bloated into stream 1 of its file; its stored bytes stay as they came.
bool BloatMap(u32 fileId, u32 bytes, const void* data, TArray<u8>*, void**) {
    MapBloatFile(fileId, bytes, data, nullptr, nullptr, nullptr);
    return true;
}

// Terrain tile textures: the prepared tile file in place of the downloaded image, on the archive
// writer's thread.
bool BloatTileTexture(u32, u32 bytes, const void* data, TArray<u8>* newData, void**) {
    return MapBloatTileTexture(bytes, data, newData);
}

// Packed models: streams 2 and 11 written beside the packed file; a user-interface model takes
// a second call for its images.
bool BloatModel(u32 fileId, u32 bytes, const void* data, TArray<u8>*, void** state) {
    auto* step = static_cast<MdlBloatState*>(*state);
    const bool ok = MdlBloat(fileId, bytes, data, &step);
    *state = step;
    return ok;
}

}  // namespace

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
    // The file client the update starts: the event loop's procedures and the expansion of
    // arriving content.
    const FcHostProcs fileClient = {.contextGet = ContextGet,
                                    .signalCompletion = SignalCompletion,
                                    .postMessage = PostMessage,
                                    .registerQuit = RegisterQuit,
                                    .bloatKind = DnBloatKind,
                                    .bloat = DnBloat,
                                    .takeFile = nullptr};
    DnSetFileClientProcs(&fileClient);
    // Another instance started later asks this one to raise its window; the window layer
    // answers on the thread that pumps the windows.
    OsInstanceSetRaiseProc(OsWindowRaiseTitled);
    // Expansion of downloaded files by kind.
    DnBloatRegister(DN_KIND_TEXTURE, DnBloatTexture);
    DnBloatRegister(DN_KIND_MAP, BloatMap);
    DnBloatRegister(DN_KIND_MODEL, BloatModel);
    DnBloatRegister(DN_KIND_MODEL_ALT, BloatModel);
    DnBloatRegister(DN_KIND_TERRAIN_TEXTURE, BloatTileTexture);
}

// ---- The graphics core's neighbours ---------------------------------------------------------

void MainWireGraphicsCore() {
    const GrTextureImageProcs image{GrImageReadData, GrImageReadCubeData, GrImageWriteFile};
    GrTextureSetImageProcs(&image);
    GrModuleProcs gr{};
    gr.textureGetDataId = GrTextureGetDataId;
    gr.textureFlushUpdates = GrTextureFlushUpdates;
    gr.textureResetFrameBudget = GrTextureResetFrameBudget;
    gr.textureEndFrame = GrTextureFrameUpdate;
    gr.textureCubeEndFrame = GrTextureCubeFrameUpdate;
    gr.fontEndFrame = GrFontEndFrame;
    gr.fontColorCacheAge = FntColorRampAge;
    gr.lightSelect = GrLightSelect;
    gr.lightResetSlots = GrLightResetSlots;
    gr.lightEndFrame = GrLightEndFrame;
    gr.lightDefaultZone = GrLightZoneGetCurrent;
    gr.lightZoneDuplicate = GrLightZoneClone;
    gr.modelQueueRelease = GrModelQueueRelease;
    gr.modelQueueForRender = GrModelQueueForRender;
    gr.modelGetSubmodelTransforms = GrModelProcSubmodelTransforms;
    gr.modelGetPerturbTransforms = GrModelProcEffectTransforms;
    gr.modelGetTextureTransformArray = GrModelProcTextureTransforms;
    gr.modelGetSpheres = GrModelProcSpheres;
    gr.modelGetWorldTransform = GrModelProcWorldTransform;
    gr.modelGetSubmodelGeometry = GrModelProcSubmodelGeometry;
    gr.geosetGetVertices = GrGeosetProcVertices;
    gr.geosetCreate = GrGeosetCreate;
    gr.modelCreate = GrModelCreateWith;
    gr.deviceLastRelease = PostProcRelease;
    GrSetModuleProcs(&gr);
    GrMaterialSlots material{};
    material.textureIsIdle = [](CHandleObject* t) { return IGrTextureIsIdle(IGrTextureFromObject(t)); };
    material.textureGetCopyCount = IGrTextureGetCopyCount;
    material.textureGetType = [](CHandleObject* t) { return IGrTextureGetType(IGrTextureFromObject(t)); };
    material.textureGetDataId = [](CHandleObject* t) { return IGrTextureGetId(IGrTextureFromObject(t)); };
    material.stageCompilePass = GrStageCompilePass;
    GrMaterialSetSlots(&material);
    static const FrameFontProcs fonts{
        [](u32 flags, const u32 extents[2]) { return GrFontCreate(int(flags), extents); },
        GrFontCreateDefault,
        GrFontAddRange,
        GrFontGetCellSize,
        // The frame layer measures in units of the text height; the graphics font in output units.
        [](HGrFont font, const char16_t* text, u32 length, float maxWidth, float height, u32 flags, u32* chars,
           float* width) {
            GrFontMeasureText(font, text, length, maxWidth, height, flags, chars, width);
            if (width)
                *width /= height;
        },
        GrFontBuildModel,
    };
    FrameSetFontProcs(&fonts);
}

void WireGraphics() {
    MainWireGraphicsCore();
    GrDeviceSetInterfaceEntry(GR_INTERFACE_D3D9, Dx9DdiEntry);
    // The device window drives the input method: attach and detach with the window, the edit
    // control's commands 0 to 6, full screen.
    Dx9ImeProcs ime{};
    ime.disable = ImeDisable;
    ime.enable = ImeEnable;
    ime.closeCandidates = ImeCloseCandidates;
    ime.selectCandidate = ImeSelectCandidate;
    ime.selectCandidatePage = ImeSelectCandidatePage;
    ime.cancelComposition = ImeCancelComposition;
    ime.completeComposition = ImeCompleteComposition;
    ime.attachWindow = ImeAttachWindow;
    ime.detachWindow = ImeShutdown;
    ime.setFullScreen = ImeSetFullScreen;
    Dx9SetImeProcs(&ime);
}

// ---- Input methods --------------------------------------------------------------------------

// The input layer's input-method hooks and the platform's input method, after SdlInstall.
void WireInputMethods() {
    static OsImeHooks hooks{};
    hooks.handleMessage = ImeTranslateMessage;
    hooks.handleAppMessage = ImeTranslateTsfMessage;
    hooks.onFocusGained = ImeOnFocusGained;
    hooks.onFocusLost = ImeOnFocusLost;
    hooks.consume = ImeGetMessageSwallowed;
    hooks.setText = ImeSetText;
    hooks.setSelection = ImeSetSelection;
    hooks.setRect = ImeSetRect;
    hooks.pageDown = ImeSendPageDown;
    hooks.pageUp = ImeSendPageUp;
    OsInputSetImeHooks(&hooks);
    ImeSetEngine(SdlImeEngine());
}

// ---- The crash report -----------------------------------------------------------------------

// The report of a crash names the event context that was ticking (its map, flags and time).
void WireCrashReport() {
    ErrSetSectionProc(EvtCrashSection);
}

// ---- The frames' controls -------------------------------------------------------------------

void WireFrames() {
    FrameSetGamepadIndicatorProc(CtlImgProc);
}

// ---- Sound ----------------------------------------------------------------------------------

void WireSound() {
    static const SndDecodeProcs decode{SndDecodeCreate, SndDecodePoll, SndDecodeMayStream, SndDecodeInFlight};
    SndCacheSetDecodeProcs(&decode);
    SndSetOutputDevices(SndDevFMod(), SndDevDs());
    static const SndMapProcs map{MapIsCreated, MapQuerySight};
    SndSetMapProcs(&map);
    static const SndGenMusicProcs music{GenMusicLoad,     GenMusicStart, GenMusicGetFormat, GenMusicGetData,
                                        GenMusicGetVolume, GenMusicStop,  GenMusicGetState};
    SndGenMusicSetProcs(&music);
}

// Sounds of models: placed sounds of the sound system, and values of the scripts they run.
void WireModelSounds() {
    static const ModelSoundProcs sounds{
        [](const char16_t* name, u32 flags, const float position[3], float volume) -> void* {
            return SndPlay3d(name, flags, position, volume);
        },
        [](void* sound, u32 key, u32 value) { SndSetScriptValue((HSound)sound, key, (i32)value); },
        [](void* sound, const float position[3]) { return SndSetPosition((HSound)sound, position); },
        [](void* sound) { HandleCloseSafe(sound); },
    };
    ModelSetSoundProcs(&sounds);
    static const Ctl3dModelProcs control{
        [](const char16_t* file, const float position[3], u32 flags) { return ModelCreate(file, position, flags); },
        [](HModel model, float seconds, TArray<HGrModel>* models) { ModelUpdate(model, seconds, models, 0); },
        ModelSeqPlay,
    };
    Ctl3dModelSetProcs(&control);
}
