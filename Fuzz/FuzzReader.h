// The fuzzers' reader of their input: values taken in turn, zero once the input runs out, so
// that every input, however short, drives a whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct FuzzReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    template <class T>
    T Get() {
        T value{};
        if (pos + sizeof(T) <= size)
            memcpy(&value, data + pos, sizeof(T));
        pos += sizeof(T);
        return value;
    }
    // Small numbers mostly, any bits sometimes.
    float Float() {
        const uint8_t kind = Get<uint8_t>();
        if (kind < 200)
            return (float)(int8_t)Get<uint8_t>() / 16.0f;
        return Get<float>();
    }
    bool Done() const { return pos >= size; }
};

// The message fuzzers' reader: bytes one by one and little-endian words, zero past the end.
struct FuzzBytes {
    const uint8_t* p;
    const uint8_t* end;
    uint8_t Byte() { return p < end ? *p++ : 0; }
    uint32_t Word() {
        uint32_t v = 0;
        for (uint32_t i = 0; i < 4; ++i)
            v |= (uint32_t)Byte() << (8 * i);
        return v;
    }
};

// Appends a 32-bit value as a decoded message record holds it (little-endian).
inline void FuzzPut32(std::vector<uint8_t>* out, uint32_t v) {
    for (uint32_t i = 0; i < 4; ++i)
        out->push_back((uint8_t)(v >> (8 * i)));
}
