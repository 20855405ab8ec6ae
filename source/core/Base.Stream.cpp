/*
 * A read copies from the front of the held view and drops those bytes, so the next read continues
 * there.
 */
#include "Base.Stream.h"

#include <algorithm>
#include <cstring>

namespace Base {

size_t TMemorySource::Read(char* buffer, size_t count) {
    const size_t n = std::min(count, FData.size());
    std::memcpy(buffer, FData.data(), n);
    FData.remove_prefix(n);
    return n;
}

}  // namespace Base
