#include "Base.Stream.h"

namespace Base {

void TStream::WriteBuffer(const void* buffer, size_t count) {
    if (count != 0 && Write(buffer, count) != count) {
        throw EWriteError("Stream write error");
    }
}

int64_t ForwardOnlySeek(int64_t position, int64_t offset, TSeekOrigin origin,
                        const std::string& message) {
    const bool stays = (origin == TSeekOrigin::Beginning) ? offset == position : offset == 0;
    if (!stays) {
        throw EStreamError(message);
    }
    return position;
}

}  // namespace Base
