/*
 * Serialises navigation polygons into one string of 32-bit words, written low byte first whatever
 * the host's byte order.
 */
#include "Tools/ContentBuilder/CbNavKit.h"

#include <cstring>

namespace {

void Put32(std::string* out, u32 v) {
    for (u32 i = 0; i < 4; ++i)
        out->push_back((char)(v >> (8 * i) & 0xFF));
}

}  // namespace

std::string CbNavKitMesh(const std::vector<CbNavKitPolygon>& polygons) {
    std::string out;
    Put32(&out, 0x42444B4E);
    Put32(&out, (u32)polygons.size());
    for (const CbNavKitPolygon& p : polygons) {
        Put32(&out, (u32)p.vertices.size());
        u32 height;
        // Copies the float's bit pattern; a cast would turn 1.5 into 1.
        memcpy(&height, &p.height, 4);
        Put32(&out, height);
        for (const auto& [x, y] : p.vertices) {
            Put32(&out, (u32)x);
            Put32(&out, (u32)y);
        }
    }
    return out;
}
