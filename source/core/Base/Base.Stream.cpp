#include "Base.Stream.h"

#include <algorithm>
#include <cstring>

namespace Base {

void TStream::WriteBuffer(const void* buffer, size_t count) {
    if (count != 0 && Write(buffer, count) != count) {
        throw EWriteError("Stream write error");
    }
}

int64_t ForwardOnlySeek(int64_t position, int64_t offset, TSeekOrigin origin, const std::string& message) {
    const bool stays = (origin == TSeekOrigin::Beginning) ? offset == position : offset == 0;
    if (!stays) {
        throw EStreamError(message);
    }
    return position;
}

size_t TMemorySource::Read(void* buffer, size_t count) {
    const size_t n = std::min(count, FData.size() - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, n);
    FPosition += n;
    return n;
}

int64_t TMemorySource::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t base = origin == TSeekOrigin::Beginning ? 0
                         : origin == TSeekOrigin::Current ? static_cast<int64_t>(FPosition)
                                                          : Size();
    FPosition = static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, Size()));
    return static_cast<int64_t>(FPosition);
}

}  // namespace Base
