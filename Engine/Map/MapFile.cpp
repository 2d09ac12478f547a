// The map file's shared parts: map types, dependency lists and tagged sub-sections.
#include "Engine/Map/MapFile.h"

#include <string>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Cursor.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Riff.h"

namespace {

// The order matters to the element callbacks: parameters stand before the elements that read their
// rect and flags, terrain and water before the environment, and props, zones, collision and
// terrain before the path, whose bloat draws on them.
const MapTypeEntry s_clientEntries[] = {
    {MAP_ELEMENT_HEADER, 0},     {MAP_ELEMENT_PARAMS, 0},      {MAP_ELEMENT_PROPS, 0},
    {MAP_ELEMENT_ZONES, 0},      {MAP_ELEMENT_COLLISION, 0},   {MAP_ELEMENT_CUBEMAP, 0},
    {MAP_ELEMENT_TERRAIN, 0},    {MAP_ELEMENT_MISSION, 0},     {MAP_ELEMENT_WATER, 0},
    {MAP_ELEMENT_PATH, 0},       {MAP_ELEMENT_ENVIRONMENT, 0}, {MAP_ELEMENT_LOCATIONS, 0},
    {MAP_ELEMENT_LIGHT, 0},      {MAP_ELEMENT_SHORE, 0},       {MAP_ELEMENT_SIGHT, 0},
    {MAP_ELEMENT_SOUND, 0},      {MAP_ELEMENT_VISDATA, 0},     {MAP_ELEMENT_OCCLUDERS, 0},
    {MAP_ELEMENT_NAVKIT, 0},
};

// The client's elements in the same order, with the old editor element put in after the parameters
// and the editor element at the end.
const MapTypeEntry s_editEntries[] = {
    {MAP_ELEMENT_HEADER, 0},    {MAP_ELEMENT_PARAMS, 0},     {MAP_ELEMENT_EDITOR_OLD, 0},
    {MAP_ELEMENT_PROPS, 0},     {MAP_ELEMENT_ZONES, 0},      {MAP_ELEMENT_COLLISION, 0},
    {MAP_ELEMENT_CUBEMAP, 0},   {MAP_ELEMENT_TERRAIN, 0},    {MAP_ELEMENT_MISSION, 0},
    {MAP_ELEMENT_WATER, 0},     {MAP_ELEMENT_PATH, 0},       {MAP_ELEMENT_ENVIRONMENT, 0},
    {MAP_ELEMENT_LOCATIONS, 0}, {MAP_ELEMENT_LIGHT, 0},      {MAP_ELEMENT_SHORE, 0},
    {MAP_ELEMENT_SIGHT, 0},     {MAP_ELEMENT_SOUND, 0},      {MAP_ELEMENT_VISDATA, 0},
    {MAP_ELEMENT_OCCLUDERS, 0}, {MAP_ELEMENT_NAVKIT, 0}, {MAP_ELEMENT_EDITOR, 0},
};

// A short list without zones, collision or the elements for light, water and sound. Props and
// terrain are flagged as having no dependency list.
const MapTypeEntry s_serverEntries[] = {
    {MAP_ELEMENT_HEADER, 0},
    {MAP_ELEMENT_PARAMS, 0},
    {MAP_ELEMENT_PROPS, MAP_ENTRY_NO_DEPENDENCIES},
    {MAP_ELEMENT_TERRAIN, MAP_ENTRY_NO_DEPENDENCIES},
    {MAP_ELEMENT_MISSION, 0},
    {MAP_ELEMENT_PATH, 0},
    {MAP_ELEMENT_LOCATIONS, 0},
    {MAP_ELEMENT_SIGHT, 0},
    {MAP_ELEMENT_NAVKIT, 0},
};

// Indexed by map type. The second and fourth rows share the edit entries and differ in their
// stage, raw against bloated. Taking the counts with std::size keeps them right when a list
// changes.
const MapTypeInfo s_types[MAP_TYPES] = {
    {s_clientEntries, (u32)std::size(s_clientEntries), MAP_STAGE_BLOAT, MAP_FORM_CLIENT},
    {s_editEntries, (u32)std::size(s_editEntries), MAP_STAGE_RAW, MAP_FORM_OTHER},
    {s_serverEntries, (u32)std::size(s_serverEntries), MAP_STAGE_BLOAT, MAP_FORM_OTHER},
    {s_editEntries, (u32)std::size(s_editEntries), MAP_STAGE_BLOAT, MAP_FORM_OTHER},
};

const char* const s_stageText[MAP_STAGES] = {"Raw", "Stripped", "Bloated"};
const char* const s_typeText[2] = {"Data", "Dependencies"};

// One tag byte and a four-byte little-endian length. At the strip stage the tag stands alone and
// this size doesn't apply.
constexpr u32 MS_CHUNK_HEADER = 5;

}  // namespace

const MapTypeInfo& MapGetTypeInfo(u32 mapType) {
    ASSERTMSG(mapType < MAP_TYPES, "type < MAP_TYPES");
    return s_types[mapType];
}

// Meant for messages, so a stage out of range gives "?" instead of an assertion.
const char* MapStageText(u32 stage) {
    return stage < MAP_STAGES ? s_stageText[stage] : "?";
}

const char* MapChunkTypeText(u32 chunkType) {
    return chunkType < 2 ? s_typeText[chunkType] : "?";
}

// ---- Dependency lists ----------------------------------------------------------------------------

std::vector<const char16_t*> MapPathIndex(const char16_t* names) {
    // The pointers lead into the caller's list, which must outlive the index. "a", "bc" and the
    // closing zero give pointers to characters 0 and 2. A null or empty list gives an empty index.
    std::vector<const char16_t*> index;
    for (const char16_t* n = names; n && *n; n += std::char_traits<char16_t>::length(n) + 1)
        index.push_back(n);
    return index;
}

// Appends the names to what the array already holds. A bad name cuts the array back to its former
// count, so a failure adds nothing. No closing empty name is added, and MapPathIndex needs one to
// stop.
bool MapPathRead(u32 dataBytes, const void* data, TArray<char16_t>* names) {
    ASSERTMSG(data, "data");
    ASSERTMSG(names, "names");
    // Five bytes are the signature and the version byte, which are read next.
    if (dataBytes < 5) {
        LogMsgW(2, u"MapPath: Invalid size");
        return false;
    }
    const u8* p = (const u8*)data;
    const u32 signature = LoadLe32(p);
    if (signature != MAP_PATH_SIGNATURE && signature != MAP_PATH_SIGNATURE_OLD) {
        LogMsgW(2, u"MapPath: Invalid signature (expected %x, found %x)", MAP_PATH_SIGNATURE, signature);
        return false;
    }
    if (p[4] != MAP_PATH_VERSION) {
        LogMsgW(2, u"MapPath: Invalid version (found %u, expected %u)", (u32)p[4], (u32)MAP_PATH_VERSION);
        return false;
    }
    const u32 entryCount = names->Count();
    // The names are UTF-16 at an odd offset: copy them into an aligned buffer first.
    const u32 chars = (dataBytes - 5) / 2;
    TArray<char16_t> text;
    text.SetCount(chars);
    for (u32 i = 0; i < chars; ++i)
        text[i] = (char16_t)LoadLe16(p + 5 + 2 * i);
    const char16_t* cursor = text.Ptr();
    const char16_t* end = text.Ptr() + chars;
    while (const char16_t* name = StrListNext(&cursor, end)) {
        // The cursor stands past the terminator, so a name of three characters has moved it by 4
        // and its length is 3.
        const u32 length = (u32)(cursor - name) - 1;
        if (length < 1 || length > MAP_PATH_MAX_NAME) {
            // The name may be longer than the limit, so it is cut to a fixed buffer for the
            // message.
            char16_t cut[MAP_PATH_MAX_NAME + 1];
            StrCopy(cut, name, (u32)std::size(cut));
            FilePrintName shown(cut);
            LogMsgW(2, u"MapPath: Invalid filename '%s'", shown.Text());
            names->Truncate(entryCount);
            return false;
        }
        names->Add(name, length + 1);
    }
    return true;
}

// Writes the form MapPathRead accepts, with the current signature. The list must end in an empty
// name, which stops the loop and isn't written itself.
void MapPathWrite(const char16_t* names, TArray<u8>* buffer) {
    ASSERTMSG(names, "names");
    ASSERTMSG(buffer, "buffer");
    ByteArrayAppendU32(buffer, MAP_PATH_SIGNATURE);
    *ByteArrayAppend(buffer, 1) = MAP_PATH_VERSION;
    for (const char16_t* name = names; *name;) {
        const u32 length = StrLen(name);
        if (length > MAP_PATH_MAX_NAME) {
            FilePrintName shown(name);
            LogMsgW(2, u"MapPath: Invalid filename '%s'", shown.Text());
            ASSERTMSG(false, "pathValid");
        }
        u8* out = ByteArrayAppend(buffer, 2 * (length + 1));
        // Runs to length inclusive, so the terminator is stored too: a name of three characters
        // takes 8 bytes.
        for (u32 i = 0; i <= length; ++i)
            StoreLe16(out + 2 * i, name[i]);
        name += length + 1;
    }
}

// ---- Tagged sub-sections -------------------------------------------------------------------------

bool MsChunkRead(u32 stage, const u8** cursor, const u8* end, u32 tag, u32* outLength) {
    ASSERTMSG(tag < 256, "tag < 256");
    if (stage == MAP_STAGE_STRIP) {
        ASSERTMSG(outLength == nullptr, "bytes == NULL");
        const u8* p = CursorTake(cursor, end, 1);
        return p && *p == tag;
    }
    const u8* p = CursorTake(cursor, end, MS_CHUNK_HEADER);
    if (!p)
        return false;
    const u32 length = LoadLe32(p + 1);
    if (outLength)
        *outLength = length;
    // The cursor is past the header here. With 20 bytes at the start, 15 remain, so a length of 15
    // passes and 16 fails. The length has already been handed out by then, so it counts just when
    // the result is true.
    return p[0] == tag && (size_t)(end - *cursor) >= length;
}

// For callers that choose by tag. At the strip stage no length is stored and outLength is left
// untouched.
bool MsChunkReadAny(u32 stage, const u8** cursor, const u8* end, u32* outTag, u32* outLength) {
    if (stage == MAP_STAGE_STRIP) {
        const u8* p = CursorTake(cursor, end, 1);
        if (!p)
            return false;
        if (outTag)
            *outTag = *p;
        return true;
    }
    const u8* p = CursorTake(cursor, end, MS_CHUNK_HEADER);
    if (!p)
        return false;
    const u32 length = LoadLe32(p + 1);
    if (outTag)
        *outTag = p[0];
    if (outLength)
        *outLength = length;
    return (size_t)(end - *cursor) >= length;
}

bool MsChunkSkip(u32 stage, const u8** cursor, const u8* end) {
    // Without a length there is no telling where a stripped section ends, so it can't be skipped.
    ASSERTMSG(stage != MAP_STAGE_STRIP, "stage != MAP_STAGE_STRIP");
    const u8* p = CursorTake(cursor, end, MS_CHUNK_HEADER);
    if (!p)
        return false;
    return CursorTake(cursor, end, LoadLe32(p + 1)) != nullptr;
}

// Pass the final length, or a placeholder with outLengthPos and let MsChunkEnd fill it in. A
// position is kept, not a pointer, so it stays right when the buffer grows. At the strip stage
// outLengthPos isn't set.
void MsChunkWrite(u32 stage, u32 tag, u32 length, u32* outLengthPos, TArray<u8>* buffer) {
    ASSERTMSG(tag < 256, "tag < 256");
    *ByteArrayAppend(buffer, 1) = (u8)tag;
    if (stage == MAP_STAGE_STRIP)
        return;
    if (outLengthPos)
        *outLengthPos = buffer->Count();
    ByteArrayAppendU32(buffer, length);
}

void MsChunkEnd(u32 stage, u32 lengthPos, TArray<u8>* buffer) {
    ASSERTMSG(stage != MAP_STAGE_STRIP, "stage != MAP_STAGE_STRIP");
    ASSERTMSG(lengthPos + 4 <= buffer->Count(), "lengthPos + 4 <= buffer->Count()");
    // Everything after the length field counts as payload, so this must run before the next
    // section is begun. With lengthPos 1 and 15 bytes in the buffer, it stores 15 - 1 - 4 = 10.
    StoreLe32(buffer->Ptr() + lengthPos, buffer->Count() - lengthPos - 4);
}
