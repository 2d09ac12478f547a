// The props element's two forms: the bloat turns the Stripped records (angles, a scale code,
// outline offsets) into the Bloated records (axes, scale, absolute outline points) with the
// pathing outlines; the import reads the Bloated form into a props object. Both read outside
// data: every read is bounded by its sub-section, every count is checked in 64 bits against
// the bytes that remain, and a value the records' users would assert on is refused.
#include <cmath>
#include <cstring>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/Props/PropsInt.h"

namespace {

// Code 0 gives 0.0078125, code 128 gives 1.00390625 and code 255 about 1.992. The base keeps code
// 0 above zero, which the import's scale check demands. No code gives exactly 1.
constexpr f32 PROPS_SCALE_STEP = 0.007781982421875f;
constexpr f32 PROPS_SCALE_BASE = 0.0078125f;
// A stored angle is one byte for a full turn: 64 is a quarter turn, 128 a half turn.
constexpr f32 PROPS_ANGLE_STEP = 6.2831853071795864f / 256;

// A bounded reader over [at, end).
struct Reader {
    const u8* at;
    const u8* end;
    // Compares with the bytes that remain instead of computing at + bytes, so a huge count cannot
    // carry the pointer past the end. This needs at never to pass end.
    bool Has(u64 bytes) const { return bytes <= (u64)(end - at); }
    // A read that fails leaves both the value and the position as they were; this holds for the
    // wider reads below too.
    bool U8(u32* v) {
        if (!Has(1))
            return false;
        *v = *at++;
        return true;
    }
    bool U16(u32* v) {
        if (!Has(2))
            return false;
        *v = LoadLe16(at);
        at += 2;
        return true;
    }
    bool U32(u32* v) {
        if (!Has(4))
            return false;
        *v = LoadLe32(at);
        at += 4;
        return true;
    }
    // Any bit pattern is accepted, NaN and infinity included, so callers check the value with
    // Finite where it matters.
    bool F32(f32* v) {
        u32 bits;
        if (!U32(&bits))
            return false;
        std::memcpy(v, &bits, 4);
        return true;
    }
    // Hands out a pointer into the source data and copies nothing, so it is good only as long as
    // that data is.
    bool Take(u64 bytes, const u8** out) {
        if (!Has(bytes))
            return false;
        *out = at;
        at += bytes;
        return true;
    }
};

// Its result is false in every case, so that a caller can log and fail in one return statement.
bool Refuse(const char* why) {
    LogMsg(2, "Props data refused: %s", why);
    return false;
}

// The version is checked but not passed on: everything after the header is read the same way for
// 17 and 18.
bool Header(Reader* r) {
    u32 magic = 0, version = 0;
    if (!r->U32(&magic) || !r->U8(&version) || magic != PROPS_DATA_MAGIC ||
        (version != PROPS_DATA_VERSION && version != PROPS_DATA_VERSION_NEW))
        return Refuse("another magic or version");
    return true;
}

// A Bloated sub-section of the tag: a reader over its body; the outer reader moves past it.
bool Section(Reader* r, u8 tag, Reader* body) {
    u32 length = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, &r->at, r->end, tag, &length))
        return false;
    *body = {r->at, r->at + length};
    // The step is the declared length, not what the body's reader uses up, so spare bytes at the
    // end of a body are skipped.
    r->at += length;
    return true;
}

// True for n of 0, so a prop without outline points passes.
bool Finite(const f32* v, u32 n) {
    for (u32 i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// ---- Import -----------------------------------------------------------------------------------

bool ImportProps(Reader* r, const std::vector<const char16_t*>& names, CProps* props) {
    // A record is 48 bytes and then 8 for each outline point. The id and texture sub-sections name
    // props by their index, so this must run before them.
    Reader s;
    u32 count = 0;
    if (!Section(r, PROPS_TAG_PROPS, &s) || !s.U16(&count))
        return Refuse("no props sub-section");
    std::vector<f32> points;
    for (u32 i = 0; i < count; ++i) {
        u32 name = 0, flags = 0, n = 0;
        f32 position[3], up[3], forward[3], scale = 0, radius = 0;
        // The chain of ok stops reading at the first failure; the values are used only after the
        // test below.
        bool ok = s.U16(&name);
        for (u32 k = 0; k < 3; ++k)
            ok = ok && s.F32(&position[k]);
        // The record stores up before forward, while PropsAddProp takes forward first.
        for (u32 k = 0; k < 3; ++k)
            ok = ok && s.F32(&up[k]);
        for (u32 k = 0; k < 3; ++k)
            ok = ok && s.F32(&forward[k]);
        ok = ok && s.F32(&scale) && s.F32(&radius) && s.U8(&flags) && s.U8(&n);
        // The points are bounded here in one go, which is why the loop that reads them can ignore
        // the results. With n of 4 that is 32 bytes for 8 floats.
        if (!ok || !s.Has(8ull * n))
            return Refuse("a prop record runs past its sub-section");
        if (name >= names.size())
            return Refuse("a model name index past the names");
        if (!Finite(position, 3) || !Finite(up, 3) || !Finite(forward, 3) || !std::isfinite(radius) || radius < 0)
            return Refuse("a prop's position, axes or radius is not finite");
        // Written as a negated range so that NaN, which fails both comparisons, is refused as
        // well.
        if (!(scale > 0 && scale < PROPS_MAX_SCALE))
            return Refuse("a prop's scale is outside (0, 10000)");
        points.resize(2 * (size_t)n);
        for (u32 k = 0; k < 2 * n; ++k)
            s.F32(&points[k]);
        if (!Finite(points.data(), 2 * n))
            return Refuse("an outline point is not finite");
        PropsAddProp(props, names[name], position, forward, up, scale, radius, flags, points.data(), n);
    }
    return true;
}

// A pathing array: a u32 count of records of the size, checked against the sub-section.
bool ImportArray(Reader* r, u8 tag, u32 recordBytes, std::vector<u8>* out) {
    Reader s;
    u32 count = 0;
    const u8* records = nullptr;
    // The product is taken in 64 bits: 178,956,971 records of 24 bytes would wrap to 8 in 32 bits
    // and pass the check.
    if (!Section(r, tag, &s) || !s.U32(&count) || !s.Take((u64)count * recordBytes, &records))
        return Refuse("a pathing sub-section is missing or its count does not fit");
    // With a null out the array is still checked and stepped over, only not kept.
    if (out)
        out->assign(records, records + (size_t)count * recordBytes);
    return true;
}

bool ImportIds(Reader* r, CProps* props) {
    Reader s;
    u32 count = 0;
    // Each entry is two u16 values, so this one check covers all reads in the loop.
    if (!Section(r, PROPS_TAG_IDS, &s) || !s.U16(&count) || !s.Has(4ull * count))
        return Refuse("no id sub-section");
    for (u32 i = 0; i < count; ++i) {
        u32 id = 0, index = 0;
        s.U16(&id);
        s.U16(&index);
        if (index >= props->props.size())
            return Refuse("an id names no prop");
        props->ids.emplace(id, index);
        // A prop listed twice ends up with the later id. hasId is kept apart from the id's value,
        // so 0 can be an id.
        Prop* prop = props->props[index].get();
        prop->hasId = true;
        prop->id = id;
        // The flag is separate from hasId: PropCreateModel reads it to set an infinite impostor
        // distance, and a prop with PROP_FLAG_KEEP_LIMIT keeps its id without that effect.
        if (!(prop->flags & PROP_FLAG_KEEP_LIMIT))
            prop->flags |= PROP_FLAG_HAS_ID;
    }
    return true;
}

bool ImportTextures(Reader* r, const std::vector<const char16_t*>& names, CProps* props) {
    // The sub-section is optional. The tag is only looked at here, so that when it is another one
    // the caller can still read it.
    if (!r->Has(1) || *r->at != PROPS_TAG_TEXTURES)
        return true;
    Reader s;
    u32 zero = 1, count = 0;
    if (!Section(r, PROPS_TAG_TEXTURES, &s) || !s.U8(&zero) || zero != 0 || !s.U16(&count) || !s.Has(4ull * count))
        return Refuse("a texture sub-section is cut short");
    for (u32 i = 0; i < count; ++i) {
        u32 index = 0, name = 0;
        s.U16(&index);
        s.U16(&name);
        if (index >= props->props.size())
            return Refuse("a texture names no prop");
        Prop* prop = props->props[index].get();
        // Unlike a model name, a texture name index past the list is not refused: the prop is
        // marked as having no texture, and its model is made without one.
        prop->hasTexture = name < names.size();
        prop->texture = prop->hasTexture ? names[name] : u"";
    }
    return true;
}

bool Import(Reader* r, const std::vector<const char16_t*>& names, bool keepPathing, CProps* props) {
    // The sub-sections are read in one fixed order, the same in which PropsBloat writes them:
    // props, outlines, layers, portals, ids, textures, end. A failure leaves props partly filled,
    // for the caller to destroy.
    if (!Header(r) || !ImportProps(r, names, props))
        return false;
    std::vector<u8> layers, portals;
    if (!ImportArray(r, PROPS_TAG_OUTLINES, PROPS_OUTLINE_BYTES, keepPathing ? &props->outlines : nullptr) ||
        !ImportArray(r, PROPS_TAG_LAYERS, 2, keepPathing ? &layers : nullptr) ||
        !ImportArray(r, PROPS_TAG_PORTALS, PROPS_PORTAL_BYTES, keepPathing ? &portals : nullptr))
        return false;
    // Without keepPathing both byte arrays are empty and these loops do nothing.
    for (size_t i = 0; i + 2 <= layers.size(); i += 2)
        props->layers.push_back(LoadLe16(&layers[i]));
    // The points are unpacked into one flat list of floats, x and y in turn.
    for (size_t i = 0; i + 4 <= portals.size(); i += 4) {
        f32 v;
        std::memcpy(&v, &portals[i], 4);
        props->portals.push_back(v);
    }
    if (!ImportIds(r, props) || !ImportTextures(r, names, props))
        return false;
    u32 length = 0;
    // The length is read but not used, and bytes after the end tag are ignored.
    if (!MsChunkRead(MAP_STAGE_BLOAT, &r->at, r->end, PROPS_TAG_END, &length))
        return Refuse("no end tag");
    return true;
}

// ---- Bloat ------------------------------------------------------------------------------------

void PutF32(TArray<u8>* out, f32 v) {
    // Copies the bits, so that Reader::F32 gets back exactly the value written.
    u32 bits;
    std::memcpy(&bits, &v, 4);
    ByteArrayAppendU32(out, bits);
}

void PutU16(TArray<u8>* out, u32 v) {
    u8* p = ByteArrayAppend(out, 2);
    StoreLe16(p, (u16)v);
}

bool StrippedTag(Reader* r, u8 tag) {
    // No length is asked for, so the code must consume each Stripped body exactly; otherwise the
    // next tag is looked for in the wrong place.
    return MsChunkRead(MAP_STAGE_STRIP, &r->at, r->end, tag, nullptr);
}

// The props: each Stripped record as a Bloated one, with its radius and outlines from the
// outline build.
bool BloatProps(Reader* r, const std::vector<const char16_t*>& names, MsProgress* progress, TArray<u8>* out,
                PropsOutlineBuild* outlines) {
    u32 count = 0;
    if (!StrippedTag(r, PROPS_TAG_PROPS) || !r->U16(&count))
        return Refuse("no props sub-section");
    u32 lengthAt = 0;
    // The length is not known yet, so 0 is written and lengthAt is kept for MsChunkEnd once the
    // body is complete.
    MsChunkWrite(MAP_STAGE_BLOAT, PROPS_TAG_PROPS, 0, &lengthAt, out);
    PutU16(out, count);
    std::vector<f32> points;
    for (u32 i = 0; i < count; ++i) {
        u32 name = 0, angles[3] = {}, code = 0, flags = 0, n = 0;
        f32 position[3];
        // A Stripped record is 20 bytes and 4 for each outline point, against 48 and 8 in the
        // Bloated form: with 4 points, 36 bytes become 80.
        bool ok = r->U16(&name) && r->F32(&position[0]) && r->F32(&position[1]) && r->F32(&position[2]);
        for (u32 k = 0; k < 3; ++k)
            ok = ok && r->U8(&angles[k]);
        ok = ok && r->U8(&code) && r->U8(&flags) && r->U8(&n);
        if (!ok || !r->Has(4ull * n))
            return Refuse("a stored prop record runs past the data");
        if (name >= names.size())
            return Refuse("a model name index past the names");
        // A finite position also keeps the points finite, since a 16-bit offset is too small to
        // carry a float to infinity. The import would refuse them otherwise.
        if (!Finite(position, 3))
            return Refuse("a stored prop's position is not finite");
        f32 forward[3], up[3];
        PropAnglesToAxes((f32)angles[0] * PROPS_ANGLE_STEP, (f32)angles[1] * PROPS_ANGLE_STEP,
                         (f32)angles[2] * PROPS_ANGLE_STEP, forward, up);
        const f32 scale = (f32)code * PROPS_SCALE_STEP + PROPS_SCALE_BASE;
        // Kept as an offset and not a pointer, so it still finds the record after the appends
        // below, even if they move the array's storage.
        const u32 record = out->Count();
        // The order and widths of these fields must match what ImportProps reads, and the radius
        // must lie at PROPS_RADIUS_OFFSET from the record's start.
        PutU16(out, name);
        for (f32 v : position)
            PutF32(out, v);
        for (f32 v : up)
            PutF32(out, v);
        for (f32 v : forward)
            PutF32(out, v);
        PutF32(out, scale);
        PutF32(out, 0);  // the radius, below
        *ByteArrayAppend(out, 1) = (u8)flags;
        *ByteArrayAppend(out, 1) = (u8)n;
        points.resize(2 * (size_t)n);
        for (u32 k = 0; k < n; ++k) {
            u32 dx = 0, dy = 0;
            // These reads cannot fail, as the whole run was checked above. The cast to i16 below
            // restores the sign: a stored 0xFFF0 is -16, so with a position x of 1000 the point's
            // x is 984.
            r->U16(&dx);
            r->U16(&dy);
            points[2 * k] = (f32)(i16)dx + position[0];
            points[2 * k + 1] = (f32)(i16)dy + position[1];
            PutF32(out, points[2 * k]);
            PutF32(out, points[2 * k + 1]);
        }
        f32 radius = 0;
        // The build takes the absolute points and returns the radius, which is why the field was
        // written as 0 first and is filled in afterwards.
        if (!outlines->Add(i, names[name], position, forward, scale, flags, points.data(), n, &radius))
            return false;
        std::memcpy(out->Ptr() + record + PROPS_RADIUS_OFFSET, &radius, 4);
        // The progress may be null. The division is sound because count is at least 1 inside the
        // loop.
        if (progress) {
            // Each record a step of the range.
            progress->BeginTask(1.0f / (f32)count);
            progress->EndTask();
        }
    }
    MsChunkEnd(MAP_STAGE_BLOAT, lengthAt, out);
    return true;
}

// The count is in records, not bytes; ImportArray multiplies it by the record size and refuses an
// array that does not hold that many.
void PutArray(u8 tag, u32 count, const TArray<u8>& records, TArray<u8>* out) {
    u32 at = 0;
    MsChunkWrite(MAP_STAGE_BLOAT, tag, 0, &at, out);
    ByteArrayAppendU32(out, count);
    out->Add(records.Ptr(), records.Count());
    MsChunkEnd(MAP_STAGE_BLOAT, at, out);
}

// Tags 4 and 6 as they are stored, with Bloated framing.
bool CopyIds(Reader* r, TArray<u8>* out) {
    u32 count = 0;
    const u8* records = nullptr;
    // The prop indexes in the pairs are copied unchecked; ImportIds tests them against the props.
    if (!StrippedTag(r, PROPS_TAG_IDS) || !r->U16(&count) || !r->Take(4ull * count, &records))
        return Refuse("no id sub-section");
    u32 at = 0;
    MsChunkWrite(MAP_STAGE_BLOAT, PROPS_TAG_IDS, 0, &at, out);
    PutU16(out, count);
    out->Add(records, 4 * count);
    MsChunkEnd(MAP_STAGE_BLOAT, at, out);
    return true;
}

bool CopyTextures(Reader* r, TArray<u8>* out) {
    if (!r->Has(1) || *r->at != PROPS_TAG_TEXTURES)
        return true;
    // The tag was already recognised above, so it is just stepped over.
    ++r->at;
    u32 zero = 1, count = 0;
    const u8* records = nullptr;
    if (!r->U8(&zero) || zero != 0 || !r->U16(&count) || !r->Take(4ull * count, &records))
        return Refuse("a texture sub-section is cut short");
    u32 at = 0;
    MsChunkWrite(MAP_STAGE_BLOAT, PROPS_TAG_TEXTURES, 0, &at, out);
    *ByteArrayAppend(out, 1) = 0;
    PutU16(out, count);
    out->Add(records, 4 * count);
    MsChunkEnd(MAP_STAGE_BLOAT, at, out);
    return true;
}

}  // namespace

CProps* PropsImport(const MapRect& rect, u32 bytes, const void* data, const char16_t* names, bool keepPathing) {
    if (!data || !bytes)
        return nullptr;
    // From here on the object belongs to this function until it is returned, so a refused import
    // must destroy it.
    CProps* props = PropsCreate(rect);
    Reader r{(const u8*)data, (const u8*)data + bytes};
    if (!Import(&r, MapPathIndex(names), keepPathing, props)) {
        PropsDestroy(props);
        return nullptr;
    }
    return props;
}

// Appends to out as it goes, so after a false return out holds an incomplete element that must not
// be used.
bool PropsBloat(u32 bytes, const void* data, const char16_t* names, MsProgress* progress, TArray<u8>* out) {
    if (!data || !bytes)
        return Refuse("no data");
    Reader r{(const u8*)data, (const u8*)data + bytes};
    if (!Header(&r))
        return false;
    // The output carries version 17 even when the input is 18.
    ByteArrayAppendU32(out, PROPS_DATA_MAGIC);
    *ByteArrayAppend(out, 1) = PROPS_DATA_VERSION;
    // Collects over all props; the pathing arrays can be written only after the last prop is added
    // and Finish has run.
    PropsOutlineBuild build;
    if (!BloatProps(&r, MapPathIndex(names), progress, out, &build))
        return false;
    std::vector<u8> outlines;
    std::vector<f32> portals;
    build.Finish(&outlines, &portals);
    TArray<u8> records;
    records.Add(outlines.data(), (u32)outlines.size());
    PutArray(PROPS_TAG_OUTLINES, records.Count() / PROPS_OUTLINE_BYTES, records, out);
    records.Truncate(0);
    for (u16 entry : build.layers)
        PutU16(&records, entry);
    PutArray(PROPS_TAG_LAYERS, (u32)build.layers.size(), records, out);
    records.Truncate(0);
    for (f32 v : portals)
        PutF32(&records, v);
    // Two floats make one portal point, so 10 floats are counted as 5.
    PutArray(PROPS_TAG_PORTALS, (u32)(portals.size() / 2), records, out);
    if (!CopyIds(&r, out) || !CopyTextures(&r, out))
        return false;
    if (!StrippedTag(&r, PROPS_TAG_END))
        return Refuse("no end tag");
    // The end tag has no body, so no length position is kept and no MsChunkEnd follows.
    MsChunkWrite(MAP_STAGE_BLOAT, PROPS_TAG_END, 0, nullptr, out);
    return true;
}
