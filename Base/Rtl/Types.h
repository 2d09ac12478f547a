// Fixed-width integer names and small compile-time helpers used across the program.
#pragma once

#include <cstddef>
#include <cstdint>

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
using f32 = float;
using f64 = double;

// Number of elements of a fixed-size array.
template <typename T, std::size_t N>
constexpr u32 ArrSize(const T (&)[N]) {
    return static_cast<u32>(N);
}
#define arrsize(a) (sizeof(a) / sizeof((a)[0]))
