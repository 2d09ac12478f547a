// Drawn art for the builder's pictures: shapes as signed distances in pixels (negative inside),
// picture coordinates from the top left, and a canvas that paints colours into them with one
// pixel of soft edge and gives back straight ARGB8888 pixels.
#pragma once

#include <functional>
#include <vector>

#include "Base/Rtl/Types.h"

using Sdf = std::function<float(float x, float y)>;

Sdf Circle(float cx, float cy, float r);
Sdf RoundBox(float x0, float y0, float x1, float y1, float r);
Sdf Box(float x0, float y0, float x1, float y1);
// A stroke of the given half width from a to b.
Sdf Segment(float ax, float ay, float bx, float by, float half);
// A circle's outline of the given half width.
Sdf Ring(float cx, float cy, float r, float half);
// A triangle (any winding).
Sdf Triangle(float ax, float ay, float bx, float by, float cx, float cy);
Sdf Join(std::vector<Sdf> parts);
// a less b; and what lies in both.
Sdf Cut(Sdf a, Sdf b);
Sdf Both(Sdf a, Sdf b);
Sdf Moved(Sdf s, float dx, float dy);

struct Canvas {
    u32 width, height;
    std::vector<float> r, g, b, a;  // premultiplied
    Canvas(u32 w, u32 h) : width(w), height(h), r(w * h), g(w * h), b(w * h), a(w * h) {}

    // Paints the colour over what is there inside the shape, within the rectangle only; alpha
    // scales the colour's own.
    void Fill(const Sdf& s, u32 argb, u32 x0 = 0, u32 y0 = 0, u32 x1 = ~0u, u32 y1 = ~0u, float alpha = 1);
    // Premultiplied sums back to straight ARGB.
    std::vector<u32> Pixels() const;
};
