/*
 * Checks response framing against the exact bytes the memory transport records. The status line
 * and headers go out once, on the first body write or on Close, and the body is either
 * length-delimited or chunked. Chunked writes are gathered until the gathering size is reached,
 * and Close sends what is left plus the last chunk. Header callbacks, connection handling by
 * protocol, partial transport writes and the forward-only body stream are covered too.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "unit/web/MemoryTransport.h"

using WebTest::TMemoryResponse;

namespace {

// Builds the expected chunk: the length in upper-case hex, CRLF, the data, CRLF. For example,
// 20000 bytes give "4E20".
std::string Chunk(const std::string& data) {
    char size[24];
    std::snprintf(size, sizeof size, "%zX", data.size());
    return std::string(size) + "\r\n" + data + "\r\n";
}

// Writes through the content stream, as a handler would.
void Write(TMemoryResponse& response, const std::string& data) { response.Content().WriteBuffer(data); }

// Close with no body sends content-length 0 and no transfer-encoding; the second Close sends no
// second header block.
TEST(Response, CloseWithoutBodySendsZeroLength) {
    TMemoryResponse response;
    response.SetStatusCode(204);
    response.Close();
    EXPECT_EQ(response.Wire, "HTTP/1.1 204 No Content\r\ncontent-length:0\r\n\r\n");
    EXPECT_FALSE(response.Headers().Exists("transfer-encoding"));
    EXPECT_TRUE(response.Closed());
    EXPECT_EQ(response.Finishes, 0) << "a zero-length header send is the end of the exchange";

    response.Close();
    EXPECT_EQ(response.HeaderSends, 1) << "closing twice sends nothing more";
}

TEST(Response, CloseWithContentSetsLengthAndFinishes) {
    TMemoryResponse response;
    response.SetStatusCode(200);
    response.Close("hello");
    EXPECT_EQ(response.Wire, "HTTP/1.1 200 OK\r\ncontent-length:5\r\n\r\nhello");
    EXPECT_EQ(response.Finishes, 1);
}

// Three writes of 5000 bytes give 15000, under the gathering size, so only the headers are out.
// The fourth write reaches 20000 and sends it as one chunk, not split at 16384. "tail" waits for
// Close, which sends it and then the last chunk. Size counts all 20004 body bytes.
TEST(Response, UnknownLengthIsChunkedAndGathered) {
    TMemoryResponse response;
    response.SetStatusCode(200);
    const std::string piece(5000, 'a');
    for (int i = 0; i < 3; ++i) {
        Write(response, piece);
    }
    const std::string headers = "HTTP/1.1 200 OK\r\ntransfer-encoding:chunked\r\n\r\n";
    EXPECT_EQ(response.Wire, headers) << "15000 bytes stay below the 16384-byte gathering size";
    EXPECT_EQ(response.WriteCalls, 0);

    Write(response, piece);
    EXPECT_EQ(response.Wire, headers + Chunk(std::string(20000, 'a')));
    Write(response, "tail");
    response.Close();
    EXPECT_EQ(response.Wire, headers + Chunk(std::string(20000, 'a')) + Chunk("tail") + "0\r\n\r\n");
    EXPECT_EQ(response.Finishes, 1);
    EXPECT_EQ(response.Content().Size(), 20004);
}

// With a gathering size of 8, seven bytes are held and the eighth triggers a write, so reaching
// the size exactly is enough.
TEST(Response, ChunkIsEmittedExactlyAtTheGatheringSize) {
    TMemoryResponse response;
    response.SetMinChunkSize(8);
    Write(response, "1234567");
    EXPECT_EQ(response.WriteCalls, 0);
    Write(response, "8");
    EXPECT_EQ(response.WriteCalls, 1);
    EXPECT_TRUE(response.Wire.ends_with(Chunk("12345678")));
}

// Chunked with no body sends the headers and then only the last chunk.
TEST(Response, ChunkedWithoutBodyEndsWithLastChunk) {
    TMemoryResponse response;
    response.SetStatusCode(200);
    response.SetChunked(true);
    response.Close();
    EXPECT_EQ(response.Wire, "HTTP/1.1 200 OK\r\ntransfer-encoding:chunked\r\n\r\n0\r\n\r\n");
}

// With a known length the bytes go out as written, with no chunk framing.
TEST(Response, KnownLengthStreamsUnframed) {
    TMemoryResponse response;
    response.SetStatusCode(200);
    response.SetContentLength(6);
    Write(response, "abc");
    Write(response, "def");
    response.Close();
    EXPECT_EQ(response.Wire, "HTTP/1.1 200 OK\r\ncontent-length:6\r\n\r\nabcdef");
}

TEST(Response, ConnectionHeaderFollowsProtocolAndKeepAlive) {
    struct Case {
        std::string protocol;
        bool keepAlive;
        int64_t length;
        std::string connection;
        bool chunked;
    };
    // HTTP/1.1 with keep-alive needs no connection header and chunks an unknown length; without
    // keep-alive it gets "close". HTTP/1.0 with a length gets "keep-alive".
    const Case cases[] = {
        {"HTTP/1.1", true, -1, "", true},
        {"HTTP/1.1", false, 3, "close", false},
        {"HTTP/1.0", true, 3, "keep-alive", false},
        // HTTP/1.0 has no chunks: the body of unknown length ends with the connection.
        {"HTTP/1.0", true, -1, "close", false},
    };
    for (const Case& c : cases) {
        TMemoryResponse response;
        response.SetProtocol(c.protocol);
        response.SetKeepAlive(c.keepAlive);
        response.SetContentLength(c.length);
        Write(response, "abc");
        response.Close();
        SCOPED_TRACE(c.protocol + " " + std::to_string(c.length));
        EXPECT_EQ(response.Headers().Get("connection"), c.connection);
        EXPECT_EQ(response.Chunked(), c.chunked);
        EXPECT_TRUE(response.Wire.ends_with(c.chunked ? Chunk("abc") + "0\r\n\r\n" : "abc"));
    }
}

// The first write sends the headers, so later framing setters leave the length at 10 and chunked
// off.
TEST(Response, FramingSettersAreIgnoredOnceHeadersAreSent) {
    TMemoryResponse response;
    response.SetContentLength(10);
    Write(response, "12345");
    response.SetChunked(true);
    response.SetContentLength(99);
    EXPECT_EQ(response.ContentLength(), 10);
    EXPECT_FALSE(response.Chunked());
}

// Turning chunked on clears the length to -1, and turning it off removes transfer-encoding. A
// header set directly as CHUNKED still counts, and an unparsable content-length reads -1.
TEST(Response, ChunkedAndLengthExcludeEachOther) {
    TMemoryResponse response;
    response.SetContentLength(10);
    response.SetChunked(true);
    EXPECT_EQ(response.ContentLength(), -1);
    response.SetChunked(false);
    EXPECT_FALSE(response.Headers().Exists("transfer-encoding"));
    response.Headers().SetValue("Transfer-Encoding", "CHUNKED");
    EXPECT_TRUE(response.Chunked());
    response.SetContentLength(-1);
    response.Headers().SetValue("content-length", "12x");
    EXPECT_EQ(response.ContentLength(), -1);
}

// Callbacks run newest first, giving "21". The 64 registered during the run are never called, and
// each callback runs once. Because the headers are not yet out, the callback's dropping of the
// length makes the response chunked.
TEST(Response, HeaderCallbacksRunNewestFirstAndOnce) {
    TMemoryResponse response;
    response.SetContentLength(3);
    std::string order;
    response.OnHeaders([&](Web::THttpServerResponse&) { order += "1"; });
    response.OnHeaders([&](Web::THttpServerResponse& r) {
        order += "2";
        // Registering while the chain runs must not disturb the callbacks being run; enough
        // of them to make any array behind the chain move its elements.
        for (int i = 0; i < 64; ++i) r.OnHeaders([&](Web::THttpServerResponse&) { order += "late"; });
        // A callback may still change the framing, e.g. a compressor dropping the length.
        r.SetContentLength(-1);
        r.SetContentEncoding("gzip");
    });
    Write(response, "abc");
    Write(response, "def");
    response.Close();
    EXPECT_EQ(order, "21");
    EXPECT_TRUE(response.Chunked());
    EXPECT_EQ(response.ContentEncoding(), "gzip");
}

// The reason follows the code; an unlisted code such as 299 gives an empty reason.
TEST(Response, StatusReasonFollowsStatusCode) {
    TMemoryResponse response;
    response.SetStatusCode(404);
    EXPECT_EQ(response.StatusReason(), "Not Found");
    response.SetStatusCode(299);
    EXPECT_EQ(response.StatusReason(), "");
}

// The transport takes 3 bytes per call, so 10 bytes need 4 calls (3+3+3+1). A transport that takes
// 0 bytes raises EWriteError instead of being retried without end.
TEST(Response, PartialTransportWritesAreRepeatedAndRefusalIsAnError) {
    TMemoryResponse response;
    response.SetContentLength(10);
    response.MaxAcceptPerWrite = 3;
    Write(response, "0123456789");
    EXPECT_TRUE(response.Wire.ends_with("\r\n\r\n0123456789"));
    EXPECT_EQ(response.WriteCalls, 4);

    TMemoryResponse refusing;
    refusing.SetContentLength(10);
    refusing.MaxAcceptPerWrite = 0;
    EXPECT_THROW(Write(refusing, "0123456789"), Base::EWriteError);
}

// Position counts the bytes written. Seeking to the end or to the current position returns 3, a
// seek back throws EStreamError, and Read returns nothing.
TEST(Response, BodyStreamsOnlyReportTheirPosition) {
    TMemoryResponse response;
    Write(response, "abc");
    Base::TStream& content = response.Content();
    EXPECT_EQ(content.Position(), 3);
    EXPECT_EQ(content.Seek(0, Base::TSeekOrigin::End), 3);
    EXPECT_EQ(content.Seek(3, Base::TSeekOrigin::Beginning), 3);
    try {
        content.Seek(0, Base::TSeekOrigin::Beginning);
        FAIL() << "seek back accepted";
    } catch (const Base::EStreamError& e) {
        EXPECT_EQ(e.Message(), "Http response stream cannot change position.");
        EXPECT_EQ(e.ClassName(), "EStreamError");
    }
    char buffer[4];
    EXPECT_EQ(content.Read(buffer, sizeof buffer), 0u);
}

}  // namespace
