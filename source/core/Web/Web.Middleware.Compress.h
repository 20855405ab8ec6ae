#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base.Stream.h"
#include "Web.HttpServer.Module.h"

struct z_stream_s;

namespace Web {

QM_DECLARE_EXCEPTION(ECompressionError, Base::Exception);

// A write-only stream that deflates what it is given into a destination stream.
class TRestBaseCompressionStream : public Base::TStream {
public:
    enum class TFormat { Zlib, Gzip };

    TRestBaseCompressionStream(Base::TStream& destination, TFormat format);
    ~TRestBaseCompressionStream() override;
    TRestBaseCompressionStream(const TRestBaseCompressionStream&) = delete;
    TRestBaseCompressionStream& operator=(const TRestBaseCompressionStream&) = delete;

protected:
    static constexpr size_t kBufferSize = 65536;

    // Raises ECompressionError with zlib's text for a negative result.
    static int Check(int result);

    Base::TStream& FStream;
    int64_t FStreamStartPos;
    // Where the destination stood after the last compressed bytes were written to it.
    int64_t FStreamPos;
    std::vector<uint8_t> FBuffer;
    std::unique_ptr<z_stream_s> FZStream;
    bool FFinished = false;
};

class TRestCompressionStream final : public TRestBaseCompressionStream {
public:
    using TRestBaseCompressionStream::TRestBaseCompressionStream;

    // Compresses all of `buffer`; full output buffers go to the destination at once.
    size_t Write(const void* buffer, size_t count) override;
    // Raises EStreamError: compressed output is not read back here.
    size_t Read(void* buffer, size_t count) override;
    // Only staying put is allowed; returns how many bytes were taken in.
    int64_t Seek(int64_t offset, Base::TSeekOrigin origin) override;
    int64_t Size() override;
    // Ends the compressed stream and writes out what is left; once.
    void Flush();

private:
    void EmitOutput(size_t count);
};

// Sits in front of the response's raw writer. Until the header decision it compresses;
// switched off, it passes the body through untouched.
class TCompressRawWriter final : public IHttpResponseBodyWriter {
public:
    TCompressRawWriter(std::shared_ptr<IHttpResponseBodyWriter> innerWriter, TRestCompressionStream::TFormat format)
        : FInnerWriter(std::move(innerWriter)), FEncoding(format) {}

    void SetEnabled(bool value) { FEnabled = value; }
    Base::TStream& Stream() override;
    void Flush() override;

private:
    std::shared_ptr<IHttpResponseBodyWriter> FInnerWriter;
    bool FEnabled = true;
    TRestCompressionStream::TFormat FEncoding;
    std::unique_ptr<TRestCompressionStream> FZStream;
};

// Compresses response bodies with gzip or deflate when the client accepts it and the body
// is large enough (or of unknown length). Every response whose body it would compress for
// a client that asks carries "Vary: Accept-Encoding", so shared caches keep the forms apart.
class TCompressMiddleware : public THttpServerMiddleware {
public:
    static constexpr int kDefaultThreshold = 1024;

    explicit TCompressMiddleware(int threshold = kDefaultThreshold) : FThreshold(threshold) {}

    int Threshold() const { return FThreshold; }
    void SetThreshold(int value) { FThreshold = value; }

protected:
    void ProcessRequest(THttpServerContext& context, const THttpServerProc& next) override;

private:
    bool ShouldCompress(const THttpServerResponse& response) const;

    int FThreshold;
};

}  // namespace Web
