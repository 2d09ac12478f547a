// The installer's texts as the program's start-up gives them: the compiled-in texts for this
// system, in the installer's order.
#pragma once

#include "Base/Os/Linux/Install/InStr.h"
#include "Kx/Const/ConstTxtEmb.h"

namespace TestSupport {

inline const char* const* InstallTexts() {
    static const char* s_texts[IN_STRINGS];
    for (u32 i = 0; i < IN_STRINGS; ++i)
        s_texts[i] = ConstTxtEmbGet(TEXTEMB_INSTALL_FIRST + i);
    return s_texts;
}

}  // namespace TestSupport
