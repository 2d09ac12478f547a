// Three-component vectors for the tests' CPU references of the vertex programs.
#pragma once

#include <cmath>

namespace Dx9Test {

struct V3 {
    float x, y, z;
};
inline V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 operator*(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V3 Normalised(V3 a) {
    return a * (1.0f / std::sqrt(Dot(a, a)));
}

}  // namespace Dx9Test
