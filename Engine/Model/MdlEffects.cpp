// The effect tables: loading the effects file, its textures and colours, and the art root.
#include "Engine/Model/MdlEffects.h"

#include <cstdlib>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Services/Deploy.h"
#include "Engine/Gr/GrTexture.h"

namespace {

// Static storage for both tables. ModelEffectTableGet hands out references into it, so such a
// reference stays valid across a reload while the contents and texture handles behind it change.
ModelEffectTable s_tables[MODEL_EFFECT_TABLES];
// Effects-file paths separate with '\'; '/' is taken too.
bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}
// Holds this default until a load succeeds in reading its file and calls SetArtRoot.
char16_t s_artRoot[PATH_MAX_CHARS] = u"art\\";

// A UTF-8 text as UTF-16 (the root's characters outside ASCII pass through as code units of
// their bytes' decoded value; roots are expected to be plain folders).
void Widen(const char* text, char16_t* out, u32 chars) {
    u32 n = 0;
    const unsigned char* p = (const unsigned char*)text;
    // The n + 1 keeps room for the terminator, so a long text is cut, not overrun.
    while (*p && n + 1 < chars) {
        u32 c = *p++;
        if (c >= 0xC0 && (*p & 0xC0) == 0x80) {
            const u32 extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            // Keeps the payload bits of the lead byte. For the bytes C3 A9, extra is 1 and the
            // mask 0x1F leaves 3; the loop then gives 3 << 6 | 0x29 = 0xE9.
            c &= 0x3F >> extra;
            // Stops at a byte that isn't a continuation byte, the terminator included, so a
            // truncated sequence can't read past the end.
            for (u32 i = 0; i < extra && (*p & 0xC0) == 0x80; ++i)
                c = c << 6 | (*p++ & 0x3F);
        }
        // Values beyond 16 bits would need a surrogate pair and become a question mark instead.
        out[n++] = c > 0xFFFF ? u'?' : (char16_t)c;
    }
    out[n] = 0;
}

// A non-empty environment variable wins over the deployment's text; with neither, the root becomes
// an empty string.
void SetArtRoot() {
    const char* env = getenv("ArtRoot");
    const char* root = env && env[0] ? env : DeployGetText(DEPLOY_ART_ROOT_NAME);
    Widen(root ? root : "", s_artRoot, PATH_MAX_CHARS);
}

bool ReadFile(const char16_t* path, std::vector<u8>* out) {
    HFile file = FileOpen(path, FILE_OPEN_READ | FILE_OPEN_SHARE_READ);
    if (!file)
        return false;
    u32 bytes = 0;
    const void* data = FileLock(file, &bytes);
    // Copied while the file is still locked, so the bytes remain usable after it is closed.
    if (data)
        out->assign((const u8*)data, (const u8*)data + bytes);
    FileUnlock(file, data);
    HandleClose(file);
    return data != nullptr;
}

void MakeTextures(ModelEffectTable* t) {
    const CAmetFile& f = t->file;
    const bool numbers = (f.Flags() & AMET_FLAG_FILE_NUMBERS) != 0;
    // Both lists get their full size first. A refused path then leaves a null handle and an empty
    // name in its slot, and the other indexes still match the file's entries.
    t->textures.assign(f.TextureCount(), nullptr);
    t->textureNames.assign(f.TextureCount(), std::u16string());
    for (u32 i = 0; i < f.TextureCount(); ++i) {
        char16_t path[PATH_MAX_CHARS];
        // A file's flag decides for all its textures whether they are given as archive file
        // numbers or as paths; only paths go through ModelEffectsArtPath.
        if (numbers) {
            FilePathFromId(f.TextureNumber(i), path);
        } else if (!ModelEffectsArtPath(f.TexturePath(i), path, PATH_MAX_CHARS)) {
            LogMsg(2, "Model effects: texture path '%S' refused", f.TexturePath(i));
            continue;
        }
        t->textureNames[i] = path;
        t->textures[i] = GrTextureCreateFromFile(path, 0);
    }
    t->colors.resize(f.ColorCount());
    for (u32 i = 0; i < f.ColorCount(); ++i)
        t->colors[i] = GrTextureCreateSolidColor(f.Color(i));
}

}  // namespace

const char16_t* ModelEffectsArtRoot() {
    return s_artRoot;
}

bool ModelEffectsArtPath(const char16_t* relative, char16_t* out, u32 chars) {
    if (!relative)
        return false;
    // Absolute means a leading separator or a colon as second character, as in a drive letter.
    const bool absolute = IsSeparator(relative[0]) || (relative[0] && relative[1] == u':');
    if (absolute)
        return false;
    // No component may be "..".
    for (const char16_t* p = relative; *p;) {
        const char16_t* end = p;
        while (*end && !IsSeparator(*end))
            ++end;
        // Only a component of exactly two dots is refused; a name such as "..a" passes.
        if (end - p == 2 && p[0] == u'.' && p[1] == u'.')
            return false;
        p = *end ? end + 1 : end;
    }
    u32 rootChars = 0, relChars = 0;
    while (s_artRoot[rootChars])
        ++rootChars;
    while (relative[relChars])
        ++relChars;
    // The 2 covers the terminator and a separator between the parts. A root of 4 characters and a
    // path of 8 need a buffer of 14.
    if (rootChars + relChars + 2 > chars)
        return false;
    PathCombine(out, s_artRoot, relative, chars);
    return true;
}

void ModelEffectTableClear(u32 table) {
    ASSERT(table < MODEL_EFFECT_TABLES);
    ModelEffectTable& t = s_tables[table];
    // The handles are closed before the vectors are emptied, since clearing a vector of handles
    // doesn't release them.
    for (HGrTexture h : t.textures)
        HandleCloseSafe(h);
    for (HGrTexture h : t.colors)
        HandleCloseSafe(h);
    t.textures.clear();
    t.colors.clear();
    t.textureNames.clear();
    t.file.Clear();
}

void ModelEffectsInitialize(u32 table, const char16_t* path) {
    ASSERT(table < MODEL_EFFECT_TABLES);
    ASSERTMSG(path, "filename");
    // Emptied before reading, so a failed load doesn't leave the previous effects in place.
    ModelEffectTableClear(table);
    ModelEffectTable& t = s_tables[table];
    std::vector<u8> bytes;
    // Stays null when the file can't be read, in which case only the general message is logged.
    const char* reason = nullptr;
    if (!ReadFile(path, &bytes) || !t.file.Load(std::move(bytes), &reason)) {
        const FilePrintName printable(path);
        LogMsg(2, "ModelEffectsInitialize() failed on file '%S'", printable.Text());
        if (reason)
            LogMsg(2, "Model effects: %s", reason);
        t.file.Clear();
        return;
    }
    // Must come before MakeTextures, which joins relative texture paths to the root.
    SetArtRoot();
    MakeTextures(&t);
}

void ModelEffectsLoad(u32 fileNumber, const char16_t* path) {
    // Both tables are emptied even when neither argument names a file, so a call with 0 and null
    // unloads everything.
    for (u32 i = 0; i < MODEL_EFFECT_TABLES; ++i)
        ModelEffectTableClear(i);
    if (fileNumber) {
        char16_t archivePath[FILE_ID_MAX_PATH];
        FilePathFromId(fileNumber, archivePath);
        ModelEffectsInitialize(MODEL_EFFECT_TABLE_ARCHIVE, archivePath);
    }
    if (path)
        ModelEffectsInitialize(MODEL_EFFECT_TABLE_DISK, path);
}

const ModelEffectTable& ModelEffectTableGet(u32 table) {
    ASSERT(table < MODEL_EFFECT_TABLES);
    return s_tables[table];
}
