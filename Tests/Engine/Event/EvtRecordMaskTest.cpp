/*
 * Adds one event at a time to a fresh recorder and looks at the bytes it stored, to show that text
 * typed while the mask is held cannot be read from a recording, while keys that give no character,
 * such as Enter or Shift, stay as they were.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/Event/EvtRecord.h"

namespace {

// What a recording holds of one key or character event, with the mask on or off.
u32 RecordedKey(u32 id, u32 key) {
    EvtRecorder recorder;
    const EvtKey k{key, 0, 0};
    EXPECT_TRUE(EvtRecorderAdd(&recorder, id, sizeof(k), &k, false));
    EvtKey got{};
    std::memcpy(&got, recorder.chunks.Head()->Data() + 1, sizeof(got));  // after the id byte
    return got.key;
}

TEST(EvtRecordMask, TypedCharactersAndTheirKeysAreMasked) {
    struct Case {
        u32 id, key, masked;
    };
    const Case cases[] = {
        {EVENT_CHAR, 's', '*'},
        {EVENT_IME_CHAR, 0x3042, '*'},
        {EVENT_KEY_DOWN, KEY_A + 18, KEY_UNKNOWN},
        {EVENT_KEY_UP, KEY_0 + 7, KEY_UNKNOWN},
        {EVENT_KEY_DOWN, KEY_SPACE, KEY_UNKNOWN},
        {EVENT_KEY_DOWN, KEY_NUMPAD_0 + 3, KEY_UNKNOWN},
        {EVENT_KEY_DOWN, KEY_ENTER, KEY_ENTER},
        {EVENT_KEY_DOWN, KEY_BACKSPACE, KEY_BACKSPACE},
        {EVENT_KEY_UP, KEY_SHIFT, KEY_SHIFT},
    };
    for (const Case& c : cases) {
        // Each hold is given back before the next case; otherwise the unmasked half of the test
        // would still see masked keys.
        EvtRecordHoldMask(true);
        EXPECT_EQ(RecordedKey(c.id, c.key), c.masked) << c.id << " " << c.key;
        EvtRecordHoldMask(false);
        EXPECT_EQ(RecordedKey(c.id, c.key), c.key) << "unmasked " << c.id << " " << c.key;
    }
}

}  // namespace
