/*
 * Compresses response bodies for clients that accept gzip or deflate. ProcessRequest picks a
 * coding from Accept-Encoding, puts a TCompressRawWriter in front of the response's raw writer,
 * and registers a headers callback that asks ShouldCompress whether to switch that writer on.
 * While on, the writer makes a TRestCompressionStream the first time its stream is asked for. That
 * stream deflates into a fixed buffer and writes each full buffer to the destination. Flush must
 * come last: it ends the deflate stream before the inner writer flushes.
 */
#include "Web.Middleware.Compress.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string_view>

#include "Base.Text.h"
#include "Web.Utils.h"

namespace Web {
namespace {

constexpr std::string_view kServerCodings[] = {"gzip", "deflate", "identity"};
// zlib reads 15 as the largest window with a zlib wrapper; adding 16, as in 31, makes it write a
// gzip wrapper instead.
constexpr int kZlibWindowBits = 15;
constexpr int kGzipWindowBits = 31;
constexpr int kMemoryLevel = 8;

// "*" already covers every header, and a Vary that names accept-encoding in any case needs nothing
// more.
void AddVary(THttpServerResponse& response) {
    std::string vary;
    if (!response.Headers().GetIfExists("vary", vary)) {
        response.Headers().SetValue("vary", "Accept-Encoding");
    } else if (vary != "*" && Base::LowerCase(vary).find("accept-encoding") == std::string::npos) {
        response.Headers().AddValue("vary", "Accept-Encoding");
    }
}

}  // namespace

TRestBaseCompressionStream::TRestBaseCompressionStream(Base::TStream& destination, TFormat format)
    : FStream(destination),
      FStreamStartPos(destination.Position()),
      FStreamPos(FStreamStartPos),
      FBuffer(kBufferSize),
      FZStream(std::make_unique<z_stream>()) {
    Check(deflateInit2(FZStream.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED,
                       format == TFormat::Gzip ? kGzipWindowBits : kZlibWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY));
    FZStream->next_out = FBuffer.data();
    FZStream->avail_out = kBufferSize;
}

// Flush has already ended the zlib stream once FFinished is set, and it must not be ended twice.
TRestBaseCompressionStream::~TRestBaseCompressionStream() {
    if (!FFinished) {
        deflateEnd(FZStream.get());
    }
}

int TRestBaseCompressionStream::Check(int result) {
    // Z_BUF_ERROR only means no progress was possible, for instance with a full output buffer; the
    // callers empty the buffer and call deflate again.
    if (result < 0 && result != Z_BUF_ERROR) {
        throw ECompressionError(zError(result));
    }
    return result;
}

size_t TRestCompressionStream::Write(const void* buffer, size_t count) {
    auto* input = static_cast<Bytef*>(const_cast<void*>(buffer));
    size_t left = count;
    while (left > 0) {
        // avail_in is a uInt, so larger writes are fed to zlib in pieces of at most UINT_MAX
        // bytes.
        const uInt piece = static_cast<uInt>(std::min<size_t>(left, UINT_MAX));
        FZStream->next_in = input;
        FZStream->avail_in = piece;
        while (FZStream->avail_in > 0) {
            Check(deflate(FZStream.get(), Z_NO_FLUSH));
            if (FZStream->avail_out == 0) {
                EmitOutput(kBufferSize);
            }
        }
        input += piece;
        left -= piece;
    }
    return count;
}

size_t TRestCompressionStream::Read(void*, size_t) {
    throw Base::EStreamError("TRestCompressionStream stream cannot be read.");
}

int64_t TRestCompressionStream::Seek(int64_t offset, Base::TSeekOrigin origin) {
    if (offset != 0 || origin != Base::TSeekOrigin::Current) {
        throw Base::EStreamError("Rest compression stream invalid seek.");
    }
    // This reports bytes taken in, not compressed bytes written, because that is what the writer's
    // caller has sent.
    return Size();
}

int64_t TRestCompressionStream::Size() { return static_cast<int64_t>(FZStream->total_in); }

void TRestCompressionStream::Flush() {
    if (FFinished) {
        return;
    }
    // next_in may still point into a caller's buffer from an earlier Write that is gone by now.
    FZStream->avail_in = 0;
    // Z_FINISH is repeated until Z_STREAM_END, and the buffer is emptied each time it fills.
    while (true) {
        const int result = Check(deflate(FZStream.get(), Z_FINISH));
        if (FZStream->avail_out == 0) {
            EmitOutput(kBufferSize);
        }
        if (result == Z_STREAM_END) {
            break;
        }
    }
    const size_t rest = kBufferSize - FZStream->avail_out;
    if (rest > 0) {
        EmitOutput(rest);
    }
    FFinished = true;
    deflateEnd(FZStream.get());
}

void TRestCompressionStream::EmitOutput(size_t count) {
    // Something else may have moved the destination, so it is put back where the last compressed
    // bytes ended to keep the output contiguous.
    if (FStream.Position() != FStreamPos) {
        FStream.Seek(FStreamPos, Base::TSeekOrigin::Beginning);
    }
    FStream.WriteBuffer(FBuffer.data(), count);
    FStreamPos = FStream.Position();
    FZStream->next_out = FBuffer.data();
    FZStream->avail_out = kBufferSize;
}

Base::TStream& TCompressRawWriter::Stream() {
    // When disabled, the body goes straight to the inner writer's stream.
    if (!FEnabled) {
        return FInnerWriter->Stream();
    }
    if (!FZStream) {
        FZStream = std::make_unique<TRestCompressionStream>(FInnerWriter->Stream(), FEncoding);
    }
    return *FZStream;
}

// Dropping the stream makes a later Stream() call start a fresh compressed stream.
void TCompressRawWriter::Flush() {
    if (FZStream) {
        FZStream->Flush();
    }
    FInnerWriter->Flush();
    FZStream.reset();
}

void TCompressMiddleware::ProcessRequest(THttpServerContext& context, const THttpServerProc& next) {
    THttpServerRequest& request = context.Request();
    THttpServerResponse& response = context.Response();
    // An empty result means none of the server's codings is acceptable.
    const std::string coding = TWebUtils::AcceptsEncoding(request.Headers().Get("accept-encoding"), kServerCodings);
    const bool wanted =
        !coding.empty() && !Base::SameText(coding, "identity") && request.MethodType() != THttpMethod::Head;
    if (!wanted) {
        // Another client asking for compression would get this body compressed.
        response.OnHeaders([this](THttpServerResponse& r) {
            if (ShouldCompress(r)) {
                AddVary(r);
            }
        });
        next(context);
        return;
    }
    // HTTP "deflate" is the zlib-wrapped format; everything else chosen here is gzip.
    const auto format = Base::SameText(coding, "deflate") ? TRestCompressionStream::TFormat::Zlib
                                                          : TRestCompressionStream::TFormat::Gzip;
    auto writer = std::make_shared<TCompressRawWriter>(response.RawWriter(), format);
    response.SetRawWriter(writer);
    response.OnHeaders([this, writer, coding](THttpServerResponse& r) {
        const bool compress = ShouldCompress(r);
        writer->SetEnabled(compress);
        if (compress) {
            AddVary(r);
            r.SetContentEncoding(coding);
            // Without a length the response goes out chunked.
            r.SetContentLength(-1);
        }
    });
    next(context);
}

bool TCompressMiddleware::ShouldCompress(const THttpServerResponse& response) const {
    const int64_t length = response.ContentLength();
    // A length of -1 means unknown, so such a body is compressed whatever the threshold.
    if (length >= 0 && length < FThreshold) {
        return false;
    }
    std::string encoding;
    if (response.Headers().GetIfExists("content-encoding", encoding)) {
        // A body already encoded some other way is not compressed a second time.
        return Base::SameText(encoding, "identity");
    }
    return true;
}

}  // namespace Web
