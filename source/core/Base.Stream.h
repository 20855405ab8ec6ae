#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Base {

// Where a reader takes its bytes from. Read blocks until it has `count` bytes or the data
// ends, so a short result means the end of the data.
class IByteSource {
public:
    virtual ~IByteSource() = default;
    virtual size_t Read(char* buffer, size_t count) = 0;
};

// Where a writer puts its bytes: a memory buffer, a file, a response body.
class IByteSink {
public:
    virtual ~IByteSink() = default;
    virtual void Write(const char* data, size_t count) = 0;
};

// Reads from bytes held elsewhere; the bytes must outlive the source.
class TMemorySource final : public IByteSource {
public:
    explicit TMemorySource(std::string_view data) : FData(data) {}
    explicit TMemorySource(const char* text) : FData(text) {}
    // A temporary would be gone before the first read.
    explicit TMemorySource(std::string&&) = delete;
    size_t Read(char* buffer, size_t count) override;

private:
    std::string_view FData;
};

// Appends to a string owned by the caller.
class TStringSink final : public IByteSink {
public:
    explicit TStringSink(std::string& target) : FTarget(target) {}
    void Write(const char* data, size_t count) override { FTarget.append(data, count); }

private:
    std::string& FTarget;
};

}  // namespace Base
