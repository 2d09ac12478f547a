// The fuzzers' reader of their input: values taken in turn, zero once the input runs out, so
// that every input, however short, drives a whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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
