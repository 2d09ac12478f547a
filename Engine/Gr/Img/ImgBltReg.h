// Registration of the blitters, from one place: the registry's builder calls these once, on
// first use, so that no blitter depends on a static initialiser of an unreferenced object file.
#pragma once

void ImgBltRegisterCopies();      // copies and widening to ARGB8888
void ImgBltRegisterConversions(); // conversions without blending
void ImgBltRegisterBlockPairs();  // between block formats
void ImgBltRegisterBlends();      // blending
