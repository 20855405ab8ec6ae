#pragma once

#include <cstdint>

namespace Base {

// What the reader and the writer remember of each open level: the document itself is the
// bottom level, every array and object above it one more.
enum class TJsonScope : uint8_t {
    EmptyDocument,
    EmptyArray,
    EmptyObject,
    NonEmptyDocument,
    NonEmptyArray,
    NonEmptyObject,
    DanglingName,
};

// Room for 256 levels; opening a level when 255 are in use is refused, so at most 254
// arrays and objects are open at once below the document.
constexpr int kJsonStackCapacity = 256;
constexpr int kJsonMaxStackSize = kJsonStackCapacity - 1;

}  // namespace Base
