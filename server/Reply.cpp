// SPDX-License-Identifier: GPL-3.0-or-later
#include "Reply.h"

#include "FileListDocument.h"
#include "RequestFaults.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace Depot
{
namespace
{
    // Sends reply bodies from text or from files, and applies the fault chosen for the current
    // request on the way out. sendError() goes through sendJson(), which goes through sendBody(),
    // and that picks one of three senders: plain, held back at the end, or gzip. A sender does not
    // write by itself but registers a callback that the HTTP library calls for piece after piece
    // once the handler has returned. The callbacks therefore own what they need, with state that
    // must survive between calls kept behind shared pointers.
    constexpr std::size_t pieceSize = 64 * 1024;

    std::atomic<std::uint64_t> bytesSent { 0 }, contentBytesSent { 0 };

    // Owns one descriptor and closes it when the last body source sharing it is gone. An fd of -1
    // was never opened and is left alone.
    struct FileHandle
    {
        int fd = -1;
        ~FileHandle()
        {
            if (fd >= 0)
                ::close (fd);
        }
    };

    // Sleeps for as long as the bytes should take: 6400 bytes at 64000 per second give 100 ms.
    // Time spent writing is not deducted, so the real rate is somewhat lower.
    void pace (std::size_t bytes, std::int64_t bytesPerSecond)
    {
        if (bytesPerSecond > 0)
            std::this_thread::sleep_for (std::chrono::microseconds (
                static_cast<std::int64_t> (bytes) * 1000000 / bytesPerSecond));
    }

    // 1000 bytes per second give pieces of 100 bytes. The lower bound of 1 keeps a rate under 10
    // from asking for nothing, and the upper bound limits the buffer for fast rates.
    std::size_t pieceFor (const FaultAction& fault)
    {
        // A slow body goes out in pieces of a tenth of a second each.
        if (fault.bytesPerSecond > 0)
            return static_cast<std::size_t> (std::clamp<std::int64_t> (fault.bytesPerSecond / 10, 1, pieceSize));
        return pieceSize;
    }

    void sendPlain (httplib::Response& response, const std::string& contentType, BodySource body,
                    FaultAction fault)
    {
        const auto size = body.size;
        if (size == 0)
        {
            response.set_content ("", contentType);
            return;
        }
        response.set_content_provider (
            size, contentType,
            [body = std::move (body), fault, content = isContentRequest()] (std::size_t offset, std::size_t length, httplib::DataSink& sink)
            {
                const auto cut = fault.cutAt();
                if (cut >= 0 && std::int64_t (offset) >= cut)
                    return false; // ends the connection before the promised length

                auto wanted = std::min (length, pieceFor (fault));
                if (cut >= 0)
                    wanted = std::min<std::size_t> (wanted, std::size_t (cut - std::int64_t (offset)));

                std::vector<char> piece (wanted);
                const auto got = body.read (offset, piece.data(), wanted);
                if (got == 0)
                    return false;

                if (fault.corruptAt >= std::int64_t (offset) && fault.corruptAt < std::int64_t (offset + got))
                    piece[std::size_t (fault.corruptAt - std::int64_t (offset))] ^= char (0xff);

                pace (got, fault.bytesPerSecond);
                bytesSent += got;
                if (content)
                    contentBytesSent += got;
                return sink.write (piece.data(), got);
            });
    }

    // The whole body at once, chunked, and its end only `holdMs` later: a client that
    // reads to the end of the reply waits that long. The type is one the server library
    // never compresses on its own, which would keep the body back until the end.
    void sendHeld (httplib::Response& response, BodySource body, FaultAction fault)
    {
        // Shared, so that the flag holds across calls and across copies of the callback.
        auto sent = std::make_shared<bool> (false);
        response.set_chunked_content_provider (
            "application/octet-stream",
            [body = std::move (body), fault, sent] (std::size_t, httplib::DataSink& sink)
            {
                if (! *sent)
                {
                    *sent = true;
                    std::vector<char> bytes (body.size);
                    const auto got = body.size > 0 ? body.read (0, bytes.data(), bytes.size()) : 0;
                    // An empty body writes nothing and still reports success, so the library calls
                    // again and the delay takes place.
                    return got == 0 || sink.write (bytes.data(), got);
                }

                // Second call: the client has the bytes by now but not the end of the chunked
                // reply, which done() sends.
                std::this_thread::sleep_for (std::chrono::milliseconds (fault.holdMs));
                sink.done();
                return true;
            });
    }

    // gzip on the fly, chunked; with corruptGzip the stream breaks off in the middle with
    // bytes that no inflater accepts.
    void sendGzip (httplib::Response& response, const std::string& contentType, BodySource body,
                   FaultAction fault)
    {
        response.set_header ("Content-Encoding", "gzip");
        // zlib's internal state points back to its z_stream, so the struct must stay at one
        // address. The shared pointer allows the callbacks to be copied without moving it.
        auto stream = std::make_shared<z_stream>();
        *stream = {};
        // 15 is the largest window, and adding 16 asks zlib for a gzip header and trailer instead
        // of its own.
        deflateInit2 (stream.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        // Counts the input bytes consumed. The offset the library passes follows the bytes
        // written, which are compressed here, so it cannot be used to read the body.
        auto offset = std::make_shared<std::uint64_t> (0);

        response.set_chunked_content_provider (
            contentType,
            [body = std::move (body), fault, stream, offset] (std::size_t, httplib::DataSink& sink)
            {
                // Reached once the first half has gone out, or at once for a body of 0 or 1 bytes,
                // where half is 0.
                if (fault.corruptGzip && *offset >= body.size / 2)
                {
                    static const char garbage[] = "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8 not deflate";
                    sink.write (garbage, sizeof (garbage) - 1);
                    // The chunked reply itself ends properly, so the client meets the fault in the
                    // gzip data and not in the connection.
                    sink.done();
                    return true;
                }

                // A stream meant to break is cut at half the body, however small the body.
                auto wanted = pieceFor (fault);
                // A body of 1000 bytes gives one piece of 500, and the next call sends the
                // garbage.
                if (fault.corruptGzip)
                    wanted = std::min<std::size_t> (wanted, std::max<std::uint64_t> (1, body.size / 2 - std::min (*offset, body.size / 2)));
                std::vector<char> piece (wanted);
                const auto got = *offset < body.size ? body.read (*offset, piece.data(), piece.size()) : 0;
                *offset += got;
                // A source that runs out early also counts as the end, so the gzip stream is still
                // finished.
                const bool last = *offset >= body.size || got == 0;

                stream->next_in = reinterpret_cast<Bytef*> (piece.data());
                stream->avail_in = static_cast<uInt> (got);
                std::vector<char> out (pieceSize);
                // A full output buffer means deflate may hold more, so it is called until some
                // room is left over.
                do
                {
                    stream->next_out = reinterpret_cast<Bytef*> (out.data());
                    stream->avail_out = static_cast<uInt> (out.size());
                    // Z_FINISH writes the trailer after the last piece. A stream meant to break is
                    // flushed, because deflate would otherwise hold back the good half and the
                    // garbage would arrive without it.
                    deflate (stream.get(), last ? Z_FINISH : (fault.corruptGzip ? Z_SYNC_FLUSH : Z_NO_FLUSH));
                    const auto produced = out.size() - stream->avail_out;
                    // deflate may take input and give no output yet, in which case nothing is
                    // written and the library calls again.
                    if (produced > 0 && ! sink.write (out.data(), produced))
                        return false;
                } while (stream->avail_out == 0);

                // Paced by the uncompressed bytes read, not by what went over the wire.
                pace (got, fault.bytesPerSecond);
                if (last)
                    sink.done();
                return true;
            },
            [stream] (bool) { deflateEnd (stream.get()); });
    }
} // namespace

BodySource BodySource::fromText (std::string text)
{
    // Shared, so that copies of the source refer to one text instead of duplicating it.
    auto shared = std::make_shared<std::string> (std::move (text));
    return { shared->size(), [shared] (std::uint64_t offset, char* into, std::size_t length)
             {
                 // Also protects the subtraction below, which would wrap for an offset past the
                 // end.
                 if (offset >= shared->size())
                     return std::size_t (0);
                 const auto n = std::min<std::size_t> (length, shared->size() - offset);
                 std::copy_n (shared->data() + offset, n, into);
                 return n;
             } };
}

std::optional<BodySource> BodySource::fromFile (const std::filesystem::path& file)
{
    auto handle = std::make_shared<FileHandle>();
    // Opened once and kept open, so a file replaced by renaming during a download is still served
    // from its old content.
    handle->fd = ::open (file.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle->fd < 0)
        return std::nullopt;

    const auto size = ::lseek (handle->fd, 0, SEEK_END);
    // Something that cannot seek, such as a pipe, has no size to announce. The handle closes
    // itself on this return.
    if (size < 0)
        return std::nullopt;

    return BodySource { static_cast<std::uint64_t> (size),
                        [handle] (std::uint64_t offset, char* into, std::size_t length)
                        {
                            // pread takes its own offset and does not move the descriptor's
                            // position, so copies sharing the handle do not disturb one another.
                            // An error reads as 0 bytes, which the plain sender treats as a broken
                            // body.
                            const auto got = ::pread (handle->fd, into, length, static_cast<off_t> (offset));
                            return got > 0 ? static_cast<std::size_t> (got) : std::size_t (0);
                        } };
}

void sendBody (httplib::Response& response, const std::string& contentType, BodySource body)
{
    const auto fault = currentFault();
    if (! fault)
    {
        sendPlain (response, contentType, std::move (body), {});
        return;
    }
    // Holding wins over gzip, and gzip over plain. Cuts and the corrupted byte are applied by the
    // plain sender alone, so they have no effect together with the other two.
    if (fault->holdMs > 0)
        sendHeld (response, std::move (body), *fault);
    else if (fault->gzip || fault->corruptGzip)
        sendGzip (response, contentType, std::move (body), *fault);
    else
        sendPlain (response, contentType, std::move (body), *fault);
}

// The total since the program started, counting plain bodies; held and gzip replies do not add to
// it.
std::uint64_t bodyBytesSent()
{
    return bytesSent;
}

std::uint64_t contentBodyBytesSent()
{
    return contentBytesSent;
}

void sendJson (httplib::Response& response, const nlohmann::json& json, int status)
{
    response.status = status;
    sendBody (response, "application/json", BodySource::fromText (documentBytes (json)));
}

void sendError (httplib::Response& response, int status, const std::string& message)
{
    sendJson (response, { { "status", "error" }, { "message", message } }, status);
}
} // namespace Depot
