/*
 * Takes a screenshot in two steps, one on each side of a drawn frame. UiScreenBegin notes the
 * current detail settings in s_capture, raises them, hides what should not be seen and marks the
 * capture pending. After a frame has been drawn in that state, UiScreenWrite picks a free file
 * name, reads the frame back, writes it, reports the result in chat and puts the noted settings
 * back. The two calls must alternate, because the second restores what the first one noted.
 */
#include "Kx/Ui/Shell/UiScreen.h"

#include <algorithm>
#include <vector>

#include "Base/Os/Linux/Install/InInstall.h"
#include "Base/Os/Linux/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Model/MdlView.h"
#include "Engine/Text/Text.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/Param/Param.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

// The detail level a capture asks for: terrain and reflections are set to it, shadows are brought
// up to it at least.
constexpr u32 RAISED = 3;
// One past the largest number that three digits can hold, so the file numbers end at 999.
constexpr u32 NUMBERS = 1000;

// What UiScreenBegin found before it changed anything. The four values mean something only while
// pending is true; interfaceHidden tells UiScreenWrite whether this capture hid the interface and
// so has to show it again.
struct Capture {
    bool pending = false;
    bool interfaceHidden = false;
    u32 reflections = 0, terrain = 0, shadows = 0, textureLod = 0;
} s_capture;

// Sets the reduction for both display modes, so the value holds whichever of them the device is
// in.
void SetTextureLod(u32 value) {
    for (u32 mode : {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED})
        GrDeviceSetMetric(nullptr, mode, GR_METRIC_TEXTURE_REDUCTION, value);
}

void PostSaved(const char16_t* path) {
    UiModules().commPostText(UI_SCREEN_CHAT_CHANNEL, TextEncode(UI_SCREEN_TEXT_SAVED, TEXT_PARAM_LITERAL1, path, 0u));
}

// The number of a "kxNNN.ext" name: the three characters before the extension as a decimal
// number; a name of two characters or fewer before the extension, or anything but three digits
// there, counts as 0.
u32 NumberOf(const char16_t* name) {
    const char16_t* ext = PathFindExtension(name);
    // The loop below starts three characters before the extension, which would lie before the
    // start of a shorter name.
    if (ext - name <= 2)
        return 0;
    u32 n = 0;
    for (const char16_t* p = ext - 3; p < ext; ++p) {
        if (*p < u'0' || *p > u'9')
            return 0;
        // For "kx042.jpg" n goes 0, 4, 42.
        n = n * 10 + (u32)(*p - u'0');
    }
    return n;
}

// The frame as a JPEG at path, or (the `bmp` option, or the JPEG could not be written) as a
// bitmap under the same name with ".bmp"; path then names the file written.
bool WriteImage(char16_t* path, const Coord2u& dims, u8* const* argb) {
    if (!ParamGetFlag(PARAM_FLAG_BMP)) {
        if (GrImageWriteFile(path, argb, nullptr, GR_FORMAT_XRGB8888, dims, 1))
            return true;
        LogMsg(2, "Screenshot: the JPEG file could not be written; writing a bitmap");
    }
    char16_t* ext = const_cast<char16_t*>(PathFindExtension(path));
    // The characters left in the buffer from the extension on; ".bmp" with its terminator needs
    // five. The sum takes path to be a buffer of OS_MAX_PATH characters, as the one in
    // UiScreenWrite is.
    const u32 room = OS_MAX_PATH - (u32)(ext - path);
    if (room < 5)
        return false;
    StrCopy(ext, u".bmp", room);
    u8** rgb = GrImageAlloc(GR_FORMAT_RGB888, dims, 1, nullptr);
    if (!rgb)
        return false;
    // The bitmap is written without alpha, so the pixels are first converted into a second image,
    // which is freed here whether or not the write succeeds.
    GrImageBlt(rgb, nullptr, GR_FORMAT_RGB888, argb, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0);
    const bool written = GrImageWriteFile(path, rgb, nullptr, GR_FORMAT_RGB888, dims, 1);
    GrImageFree(rgb);
    return written;
}

// Reads the drawn frame back and writes it; false when nothing was written.
bool WriteFrame(char16_t* path) {
    if (!GrDeviceExists())
        return false;
    const u32 size[2] = {GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH), GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT)};
    // A device that reports no width or no height has no frame to read, and an image of that size
    // would be empty.
    if (!size[0] || !size[1])
        return false;
    const Coord2u dims{size[0], size[1]};
    u8** argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    if (!argb)
        return false;
    GrDeviceReadFrame(nullptr, GR_FORMAT_ARGB8888, size, argb[0]);
    const bool written = WriteImage(path, dims, argb);
    GrImageFree(argb);
    return written;
}

}  // namespace

bool UiScreenIsPending() {
    return s_capture.pending;
}

void UiScreenBegin(bool keepInterface) {
    // A second start would note the raised values as the player's own, and UiScreenWrite would
    // then leave them raised.
    if (s_capture.pending)
        return;
    const UiModuleProcs& m = UiModules();
    if (!keepInterface) {
        s_capture.interfaceHidden = true;
        FrameShowHideableFrames(false);
        m.avManagerSuspend(1);
    }
    FrameShowCursor(false);
    ModelSuppressImpostors(true);
    // All four values must be read before the first setter below runs, since they are what
    // UiScreenWrite restores.
    s_capture.reflections = MapGetPref(MAP_PREF_REFLECTIONS);
    s_capture.terrain = MapGetPref(MAP_PREF_TEX_QUALITY);
    s_capture.shadows = AvPrefsGet(AV_PREF_SHADOWS);
    s_capture.textureLod = GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_TEXTURE_REDUCTION) : 0;
    MapSetPref(MAP_PREF_TEX_QUALITY, RAISED);
    MapSetPref(MAP_PREF_REFLECTIONS, RAISED);
    // A shadow setting above the raised level is kept: 1 becomes 3, while 4 stays 4.
    AvPrefsSet(AV_PREF_SHADOWS, std::max(s_capture.shadows, RAISED));
    if (GrDeviceExists())
        SetTextureLod(0);
    // The map preferences are applied once, after they have been set.
    MapApplyTexturePrefs();
    s_capture.pending = true;
}

void UiScreenWrite() {
    ASSERTMSG(s_capture.pending, "s_waitComplete");
    char16_t path[OS_MAX_PATH];
    // The path is built first and the frame is read only if that worked. Either failure ends in
    // the same chat line, and the restoring below runs in each case.
    if (UiScreenGetPath(OS_MAX_PATH, path) && WriteFrame(path))
        PostSaved(path);
    else
        UiModules().commPostText(UI_SCREEN_CHAT_CHANNEL, TextEncodeId(UI_SCREEN_TEXT_FAILED));

    const UiModuleProcs& m = UiModules();
    if (s_capture.interfaceHidden) {
        s_capture.interfaceHidden = false;
        FrameShowHideableFrames(true);
        m.avManagerSuspend(0);
    }
    FrameShowCursor(true);
    ModelSuppressImpostors(false);
    MapSetPref(MAP_PREF_TEX_QUALITY, s_capture.terrain);
    MapSetPref(MAP_PREF_REFLECTIONS, s_capture.reflections);
    AvPrefsSet(AV_PREF_SHADOWS, s_capture.shadows);
    if (GrDeviceExists())
        SetTextureLod(s_capture.textureLod);
    MapApplyTexturePrefs();
    // Cleared last, when everything is restored, so that the next UiScreenBegin notes the real
    // settings.
    s_capture.pending = false;
}

bool UiScreenGetPath(u32 capacity, char16_t* path) {
    char16_t home[OS_MAX_PATH], folder[OS_MAX_PATH];
    InGetUserDataPath(home, OS_MAX_PATH);
    if (!home[0] || StrPrintf(folder, OS_MAX_PATH, u"%s/Screens", home) <= 0 || StrLen(folder) + 11 >= OS_MAX_PATH)
        return false;
    if (PathCreateDirectory(folder, PATH_CREATE_CHAIN) != 0) {
        LogMsg(2, "Screenshot: the screens folder cannot be made");
        return false;
    }
    char16_t pattern[OS_MAX_PATH];
    StrPrintf(pattern, OS_MAX_PATH, u"%s/kx???.???", folder);
    std::vector<PathFoundFile> found;
    PathFindFiles(&found, pattern, PATH_FOUND_FILE);
    std::vector<bool> used(NUMBERS);
    u32 largest = 0;
    for (const PathFoundFile& f : found) {
        if (!(f.kind & PATH_FOUND_FILE))
            continue;
        // A name without three digits counts as 0. That marks slot 0, which the search below does
        // not look at, so such a file blocks no number.
        const u32 number = NumberOf(PathFindName(f.path));
        largest = std::max(largest, number);
        if (number < NUMBERS)
            used[number] = true;
    }
    // With files 1, 2 and 5 present the next is 6, so gaps stay open and the newest file has the
    // largest number. Once 999 exists the lowest gap is used, here 3.
    u32 next = largest + 1;
    if (next >= NUMBERS) {
        // 0 stands for "none found yet" and ends the loop as soon as it changes; it cannot be a
        // real result because the search starts at 1.
        next = 0;
        for (u32 k = 1; k < NUMBERS && !next; ++k)
            if (!used[k])
                next = k;
        if (!next) {
            LogMsg(2, "Screenshot: every number of the screens folder is taken");
            return false;
        }
    }
    // A path that fills the caller's buffer is refused, as it may have been cut off.
    return StrPrintf(path, capacity, u"%s/kx%03u.jpg", folder, next) > 0 && StrLen(path) + 1 < capacity;
}
