// The compiled-in texts' variants other than English (ConstTxtEmbWords.cpp).
#pragma once

#include "Kx/Const/ConstTxtEmb.h"

// By language index 1 to 10, each TEXTEMBS UTF-8 texts; entry 0 is null.
extern const char* const* const g_txtEmbVariants[TEXTEMB_LANGUAGES];
