// A character view's lip sync: a playing sound (a line the character speaks) moves the mouth.
// The view holds a handle of its own to the sound and weights the model's mouth overlay by the
// sound's level each frame until the sound ends or is stopped.
#include <algorithm>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Sound/SndMain.h"
#include "Kx/AgentView/AvChar.h"

namespace IAgentView {

namespace {

// The mouth's overlay sequence on a character's skeleton.
constexpr u32 MOUTH_SEQUENCE = 0x339EC012;

}  // namespace

void CCharView::SetLipSyncSound(HSound sound) {
    StopLipSync();
    ASSERTMSG(!m_lipSyncSound, "!m_lipSyncSound");
    if (!sound)
        return;
    m_lipSyncSound = reinterpret_cast<HSound>(HandleDuplicate(sound));
    if (m_model)
        ModelSeqAddOverlay(m_model, MOUTH_SEQUENCE, 1.0f, 0);
}

void CCharView::StopLipSync() {
    if (!m_lipSyncSound)
        return;
    if (SndIsPlaying(m_lipSyncSound))
        SndStop(m_lipSyncSound, 0);
    HandleClose(m_lipSyncSound);
    m_lipSyncSound = nullptr;
    if (m_model)
        ModelSeqRemoveOverlay(m_model, MOUTH_SEQUENCE);
}

void CCharView::UpdateLipSync() {
    if (!m_lipSyncSound)
        return;
    if (!SndIsPlaying(m_lipSyncSound)) {
        // The line is over: the handle goes, and the mouth closes with it.
        HandleClose(m_lipSyncSound);
        m_lipSyncSound = nullptr;
        if (m_model)
            ModelSeqRemoveOverlay(m_model, MOUTH_SEQUENCE);
        return;
    }
    if (m_model)
        ModelSeqSetOverlayWeight(m_model, MOUTH_SEQUENCE, std::min(SndGetLevel(m_lipSyncSound), 1.0f));
}

}  // namespace IAgentView
