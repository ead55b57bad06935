/*
 * Compresses each block into one whole zlib stream and decodes through a single inflate state that
 * lives as long as the object, so decoding calls on one object must not overlap. The level affects
 * compressing alone.
 */
#include "common/filedriver/zlib_compression.h"

#include "common/exception.h"

#include <zlib.h>

namespace filedriver {

// One inflate stream, reset for every block rather than set up again.
struct ZlibCompression::Inflater {
    z_stream stream{};
};

ZlibCompression::ZlibCompression(int level) : m_inflater(std::make_unique<Inflater>()), m_level(level)
{
    if (inflateInit(&m_inflater->stream) != Z_OK)
        VELM_THROW(velm::exception("ZlibCompression: inflate cannot be set up"));
}

// Runs only when the constructor finished, so inflateEnd never meets a stream that inflateInit
// refused.
ZlibCompression::~ZlibCompression() { inflateEnd(&m_inflater->stream); }

Bytes ZlibCompression::compress(const Bytes& input)
{
    Bytes output(compressBound(static_cast<uLong>(input.size())));
    // Goes in as the capacity, which compressBound makes enough for the worst case, and comes back
    // as the bytes written.
    uLongf produced = static_cast<uLongf>(output.size());
    const int result =
        compress2(output.data(), &produced, input.data(), static_cast<uLong>(input.size()), m_level);
    if (result != Z_OK)
        VELM_THROW(velm::exception("ZlibCompression: compress2 failed (%d)", result));
    output.resize(produced);
    return output;
}

bool ZlibCompression::decompress(const Bytes& input, Bytes& output)
{
    z_stream& stream = m_inflater->stream;
    if (inflateReset(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    // The caller sizes output beforehand; a stream that decodes to more fills it before reaching
    // its end and is refused below.
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    output.resize(output.size() - stream.avail_out);
    // Anything but the complete stream (checksum included) with no bytes left over is damage.
    return result == Z_STREAM_END && stream.avail_in == 0;
}

} // namespace filedriver
