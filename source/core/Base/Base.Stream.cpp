/*
 * Implements the byte-moving helpers of the stream contract: a write that must move every byte, a
 * seek for streams that can only append, and read, write and seek for the two in-memory streams.
 * Both memory streams resolve seeks through one helper that clamps the position to the bytes held,
 * so a position never lies past the end.
 */
#include "Base.Stream.h"

#include <algorithm>
#include <cstring>

namespace Base {

// A zero count skips Write altogether, so an empty write never raises, even on a stream whose
// Write refuses every byte.
void TStream::WriteBuffer(const void* buffer, size_t count) {
    if (count != 0 && Write(buffer, count) != count) {
        throw EWriteError("Stream write error");
    }
}

int64_t ForwardOnlySeek(int64_t position, int64_t offset, TSeekOrigin origin, const std::string& message) {
    // From the start, staying means the offset equals the current position; from the current
    // position or the end, only offset 0 stays. At position 10, (10, Beginning) and (0, End)
    // return 10, while (5, Beginning) raises.
    const bool stays = (origin == TSeekOrigin::Beginning) ? offset == position : offset == 0;
    if (!stays) {
        throw EStreamError(message);
    }
    return position;
}

namespace {

// Size 10 and position 4 with offset -7 from Current gives -3, clamped to 0; offset 20 from End
// gives 30, clamped to 10.
size_t SeekWithin(size_t position, size_t size, int64_t offset, TSeekOrigin origin) {
    const int64_t base = origin == TSeekOrigin::Beginning ? 0
                         : origin == TSeekOrigin::Current ? static_cast<int64_t>(position)
                                                          : static_cast<int64_t>(size);
    return static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(size)));
}

}  // namespace

size_t TMemorySource::Read(void* buffer, size_t count) {
    // The subtraction cannot wrap: seeks clamp to the size and reads advance by at most what is
    // left.
    const size_t n = std::min(count, FData.size() - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, n);
    FPosition += n;
    return n;
}

int64_t TMemorySource::Seek(int64_t offset, TSeekOrigin origin) {
    FPosition = SeekWithin(FPosition, FData.size(), offset, origin);
    return static_cast<int64_t>(FPosition);
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
    const size_t n = std::min(count, FData.size() - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, n);
    FPosition += n;
    return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
    // Writing inside the data overwrites it; the resize comes first so the copy never runs past
    // the buffer.
    const size_t end = FPosition + count;
    if (end > FData.size()) FData.resize(end);
    std::memcpy(FData.data() + FPosition, buffer, count);
    FPosition = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    FPosition = SeekWithin(FPosition, FData.size(), offset, origin);
    return static_cast<int64_t>(FPosition);
}

}  // namespace Base
