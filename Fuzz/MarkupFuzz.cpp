// Decoded texts with markup through the marked-up text control, laid out at sizes taken from the
// input through every use: children (layout pass), drawing, measuring and link collection.
// Tags, parameters, values, nesting, quotes and images by index and by archive file id are
// frequent. Nothing may assert or stall, whatever the text.
//
// Input: width, height, style byte, then one byte per piece: bytes below PIECE_COUNT pick a
// markup piece, the others a character (two bytes from 0xF0 up give any UTF-16 unit).
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"

namespace {

const char16_t* const PIECES[] = {
    u"<a",        u"</a>",      u"<b>",       u"</b>",       u"<c",          u"</c>",       u"<font",
    u"</font>",   u"<indent>",  u"</indent>", u"<li",        u"</li>",       u"<u>",        u"</u>",
    u"<s>",       u"</s>",      u"<br>",      u"<brx>",      u"<p>",         u"<quote=",    u"<img",
    u">",         u"=",         u" size=(",   u" fileId=",   u" halign=",    u"right",      u"center",
    u"left",      u" color=",   u" hoverColor=", u" text=", u" textFlow=0", u" consumeV=1", u" viewPos=(",
    u" viewSize=(", u" artSize=(", u")",      u",",          u"#",           u"@Warning",   u"@ItemUnique",
    u"$large",    u"0x",        u"12",        u"3",          u"0",           u"1",          u"2",
    u"40",        u" ",         u"\n",        u"word ",      u"<",           u"<zz>",       u"1,000",
    u"99999999999", u"(",
};
constexpr u32 PIECE_COUNT = sizeof PIECES / sizeof PIECES[0];
constexpr size_t MAX_TEXT = 1 << 14;

bool s_ready = false;
HArchive s_archive = nullptr;
std::string s_dir;

// The archive stays open to the end of the process; its files go at exit.
void RemoveArchive() {
    unlink((s_dir + "/Test.dat").c_str());
    rmdir(s_dir.c_str());
}

i32 Proc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return FrameDefProc(hdr, wparam, lparam);
}

// Fonts and styles, and an archive whose files 1 and 2 exist (they hold no image).
void Setup() {
    if (s_ready)
        return;
    s_ready = true;
    const u32 small[2] = {6, 12}, large[2] = {10, 20};
    FrameFontRegister(0, 0, 0, 0, small, 0, nullptr, nullptr);
    FrameFontRegister(0, 0, 3, 0x10, large, 0, nullptr, nullptr);
    FrameTextStyleRegister(0, 0, 0, 0xFFFFFFFF, u"small");
    FrameTextStyleRegister(1, 3, 0x41, 0xFF00FF00, u"large");
    char dir[] = "/tmp/thv-markup-fuzz-XXXXXX";
    if (!mkdtemp(dir))
        return;
    s_dir = dir;
    std::atexit(RemoveArchive);
    std::string path = s_dir + "/Test.dat";
    std::u16string wide(path.begin(), path.end());
    s_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    if (!s_archive)
        return;
    FileSetDefaultArchive(s_archive);
    for (u32 id = 1; id <= 2; ++id) {
        HFile f = FileOpenFromArchive(s_archive, id, 0, FILE_OPEN_WRITE);
        if (f) {
            FileWrite(f, "not an image", 12);
            HandleClose(f);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    if (size < 3)
        return 0;
    std::u16string text;
    for (size_t i = 3; i < size && text.size() < MAX_TEXT; ++i) {
        if (data[i] < PIECE_COUNT) {
            text += PIECES[data[i]];
        } else if (data[i] >= 0xF0 && i + 1 < size) {
            text += (char16_t)(data[i] << 8 | data[i + 1]);
            ++i;
        } else {
            text += (char16_t)(u'a' + data[i] % 26);
        }
    }
    const float width = (float)(data[0] * 2), height = (float)(data[1] * 2);
    const u32 style = (u32)(data[2] & 7) << 13;

    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TextSetLanguage(11);  // no string files: the control's own decode answers with an empty text
    FrameSetUiSize(800, 600);
    const FrameId root = FrameCreate(0, 0, 0, Proc, 0, nullptr);
    const FrameId control = FrameCreate(root, style, 0, CtlTextMlProc, 0, nullptr);
    const char16_t* const names[] = {u"image0.tga", u"image1.tga"};
    const CtlTextMlTextImages images{TextEncodeId(1), 2, names};
    FrameSendMessage(control, CTLTEXTML_MSG_SET_TEXT_IMAGES, (uintptr_t)&images, 0);
    FrameTextCancelRequests(control);
    const FrameTextDecoded decoded{0, text.c_str()};
    FrameMsgSend(FrameFromId(control), FRAME_MSG_TEXT_DECODED, (uintptr_t)&decoded, 0);

    FrameSetRect(control, {0, 0}, {width, height});
    FrameLayoutPass();
    FrameMeasure(control, {width, height});
    FrameMeasure(control, {width, 100000});
    FramePaintedMsg paint{};
    paint.layerMask = 0x40;
    paint.width = width;
    paint.height = height;
    paint.rect = FrameRect{0, 0, width, height};
    FrameMsgSend(FrameFromId(control), FRAME_MSG_PAINTED, (uintptr_t)&paint, 0);

    FrameDestroy(root);
    FrameResetGlobals();
    TextBufferRecycle();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
