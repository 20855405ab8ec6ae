#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Base.Exceptions.h"
#include "Base.Object.h"

namespace Base {

QM_DECLARE_EXCEPTION(EStreamError, Exception);
QM_DECLARE_EXCEPTION(EWriteError, EStreamError);

enum class TSeekOrigin { Beginning, Current, End };

// A sequential byte stream. Bodies of HTTP exchanges, compressors and payload writers all
// move bytes through this one contract so that any of them can be stacked on another.
class TStream : public TObject {
public:
    // Both return how many bytes were actually moved; fewer than asked is not an error here.
    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size() = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::Current); }

    // Writes all of `buffer` or raises EWriteError: a body cut short must not pass as sent.
    void WriteBuffer(const void* buffer, size_t count);
    void WriteBuffer(std::string_view text) { WriteBuffer(text.data(), text.size()); }
};

// Seek of a stream that can only report where it is: staying put (from the current position
// or the end, or from the start to the current position) returns `position`, anything else
// raises EStreamError with `message`.
int64_t ForwardOnlySeek(int64_t position, int64_t offset, TSeekOrigin origin, const std::string& message);

// Reads bytes held elsewhere; the bytes must outlive the stream. Writing is refused.
class TMemorySource final : public TStream {
public:
    explicit TMemorySource(std::string_view data) : FData(data) {}
    explicit TMemorySource(const char* text) : FData(text) {}
    // A temporary would be gone before the first read.
    explicit TMemorySource(std::string&&) = delete;

    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void*, size_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }

private:
    std::string_view FData;
    size_t FPosition = 0;
};

// Bytes held by the stream itself: written at the position (extending the stream past its
// end), read back from the position after a seek.
class TMemoryStream final : public TStream {
public:
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }

    const std::string& Bytes() const { return FData; }

private:
    std::string FData;
    size_t FPosition = 0;
};

// Appends what is written to a string owned by the caller. Reading yields nothing.
class TStringSink final : public TStream {
public:
    explicit TStringSink(std::string& target) : FTarget(target) {}

    size_t Read(void*, size_t) override { return 0; }
    size_t Write(const void* buffer, size_t count) override {
        FTarget.append(static_cast<const char*>(buffer), count);
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        return ForwardOnlySeek(Size(), offset, origin, "TStringSink can only append");
    }
    int64_t Size() override { return static_cast<int64_t>(FTarget.size()); }

private:
    std::string& FTarget;
};

}  // namespace Base
