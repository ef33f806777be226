#include "tools/render/InputHeader.h"

#include "tools/render/RenderOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

// The framework's readers take a header's fields on trust, and its AIFF reader uses a field of the
// COMM chunk before it has read one when the SSND chunk comes first (a legal order). So the chunks
// are walked here, every field that says how the samples are stored is checked against the others
// and against the size of the file, and our own reader then reads the samples from what was found.
namespace
{
// More chunks than any real file has: a walk through a hostile file ends soon.
constexpr int maxChunks = 4096;

using Bytes = std::vector<unsigned char>;

// Up to `count` bytes at `offset`; fewer where the file ends.
Bytes bytesAt(juce::InputStream& in, juce::int64 offset, int count)
{
    Bytes bytes(static_cast<std::size_t>(count));
    if (offset < 0 || !in.setPosition(offset))
        return {};
    bytes.resize(static_cast<std::size_t>(std::max(0, in.read(bytes.data(), count))));
    return bytes;
}

std::uint32_t littleEndian(const Bytes& b, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size; i-- > 0;)
        value = (value << 8) | b[at + static_cast<std::size_t>(i)];
    return value;
}

std::uint64_t littleEndian64(const Bytes& b, std::size_t at)
{
    return littleEndian(b, at, 4) | (std::uint64_t{littleEndian(b, at + 4, 4)} << 32);
}

std::uint32_t bigEndian(const Bytes& b, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | b[at + static_cast<std::size_t>(i)];
    return value;
}

std::string idOf(const Bytes& b, std::size_t at)
{
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

// A chunk's identifier is four printable ASCII characters; other bytes are no chunk.
bool isChunkId(const Bytes& b, std::size_t at)
{
    return b.size() >= at + 4 &&
           std::all_of(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + 4),
                       [](unsigned char c) { return c >= 0x20 && c <= 0x7e; });
}

std::string quoted(const std::string& name)
{
    return "'" + name + "'";
}

template <typename Number>
std::string text(Number value)
{
    return std::to_string(value);
}

std::string hex(std::uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%04x", value);
    return buffer;
}

std::string describeFrames(std::uint64_t frames, double sampleRate)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%llu frames (%.2f s)",
                  static_cast<unsigned long long>(frames),
                  static_cast<double>(frames) / sampleRate);
    return buffer;
}

// Audio the renderer cannot read, though the header describes it plainly.
[[noreturn]] void unsupported(const std::string& name, const std::string& what)
{
    throw RenderError("unsupported format: " + quoted(name) + " " + what);
}

// The header contradicts itself or the file, and no reading of it is clearly right.
[[noreturn]] void contradiction(const std::string& name, const std::string& what)
{
    throw RenderError(quoted(name) + ": " + what);
}

[[noreturn]] void noAudio(const std::string& name, const std::string& why)
{
    throw RenderError(quoted(name) + " holds no audio" + (why.empty() ? "" : ": " + why));
}

// The rates the processor is prepared for.
void checkChannelsAndRate(const std::string& name, std::uint32_t channels, double rate)
{
    // Checked before any arithmetic with it: 65535 channels are -1 to a signed short.
    if (channels < 1 || channels > 2)
        unsupported(name, "has " + text(channels) + " channels; mono or stereo only");
    if (!(rate >= 1000.0 && rate <= 1536000.0))
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "has a sample rate of %.0f Hz", rate);
        unsupported(name, buffer);
    }
}

void checkWholeBytes(const std::string& name, std::uint32_t bits)
{
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        unsupported(name, "has " + text(bits) + "-bit samples; 8, 16, 24 and 32 only");
}

struct Chunk
{
    std::string id;
    std::uint64_t size = 0; // its body's; an RF64's data size comes from its ds64 chunk
    juce::int64 start = 0;  // where its 8-byte header is
    juce::int64 body() const { return start + 8; }
    juce::int64 end() const { return body() + static_cast<juce::int64>(size); }
};

// Where and why a walk through the chunks ended.
struct WalkEnd
{
    enum Kind
    {
        fileEnd,   // at the end of the file
        stopped,   // the visitor had what it wanted
        overrun,   // `chunk` runs past the end of the file
        notAChunk, // the bytes at `position` are no chunk (or too few for one)
        tooMany,
    } kind = fileEnd;
    juce::int64 position = 0;
    std::optional<Chunk> chunk;    // the chunk that overran
    std::optional<Chunk> previous; // the last whole chunk before `position`
};

// Walks the chunks after the container's 12-byte header, without trusting the container's size:
// streaming writers leave 0 or -1 there, and the chunks say for themselves where they end.
// `visit(chunk)` sees every chunk whose body lies inside the file and the audio chunk (`audioId`)
// also when it runs past the end, as a recording cut off does; it may set the chunk's size (RF64)
// and returns true to stop the walk.
template <typename Visit>
WalkEnd walkChunks(juce::InputStream& in, juce::int64 fileSize, bool bigEndianSizes,
                   const std::string& audioId, Visit visit)
{
    WalkEnd end;
    juce::int64 position = 12;
    for (int count = 0;; ++count)
    {
        end.position = position;
        if (position >= fileSize)
            return end;
        const auto header = bytesAt(in, position, 8);
        if (header.size() < 8 || !isChunkId(header, 0))
        {
            end.kind = WalkEnd::notAChunk;
            return end;
        }
        if (count == maxChunks)
        {
            end.kind = WalkEnd::tooMany;
            return end;
        }
        Chunk chunk{idOf(header, 0),
                    bigEndianSizes ? bigEndian(header, 4, 4) : littleEndian(header, 4, 4),
                    position};
        if ((chunk.end() <= fileSize || chunk.id == audioId) && visit(chunk))
        {
            end.kind = WalkEnd::stopped;
            return end;
        }
        if (chunk.end() > fileSize)
        {
            end.kind = WalkEnd::overrun;
            end.chunk = chunk;
            return end;
        }
        juce::int64 next = chunk.end() + static_cast<juce::int64>(chunk.size & 1);
        // A writer that left out the pad byte after a chunk of odd size.
        if (next != chunk.end() && !isChunkId(bytesAt(in, next, 4), 0) &&
            isChunkId(bytesAt(in, chunk.end(), 4), 0))
            next = chunk.end();
        end.previous = chunk;
        position = next;
    }
}

std::string after(const WalkEnd& end)
{
    return end.previous ? ", after its '" + end.previous->id + "' chunk," : "";
}

// Why the walk found no `what` ("audio data", "COMM chunk"): the way it ended names the cause.
[[noreturn]] void missing(const WalkEnd& end, const std::string& name, juce::int64 fileSize,
                          const std::string& what)
{
    if (end.kind == WalkEnd::overrun)
        contradiction(name, "its '" + end.chunk->id + "' chunk says " + text(end.chunk->size) +
                                " bytes, but only " + text(fileSize - end.chunk->body()) +
                                " bytes of the file follow it");
    const bool cutShort = end.kind == WalkEnd::notAChunk && fileSize - end.position < 8;
    if (end.kind == WalkEnd::notAChunk && !cutShort)
        contradiction(name, "the bytes at " + text(end.position) + after(end) +
                                " are not a chunk; no " + what + " before them");
    if (what != "audio data")
        unsupported(name, "has no " + what);
    if (end.kind == WalkEnd::tooMany)
        noAudio(name, "no audio data among its first " + text(maxChunks) + " chunks");
    noAudio(name, "it ends before its audio data");
}

// A header that says less audio than the file holds: bytes that are no chunk follow the audio.
// Zeros only (a writer padding the file) are said to be zeros: as audio they would be silence.
void noteBytesAfterAudio(juce::InputStream& in, const WalkEnd& end, const Chunk& audio,
                         juce::int64 fileSize, const std::string& name,
                         std::vector<std::string>& warnings)
{
    if (end.kind != WalkEnd::notAChunk || end.position < audio.end())
        return;
    const juce::int64 count = fileSize - end.position;
    const auto bytes = text(count);
    const auto head =
        bytesAt(in, end.position, static_cast<int>(std::min<juce::int64>(count, 65536)));
    const bool zeros =
        static_cast<juce::int64>(head.size()) == count &&
        std::all_of(head.begin(), head.end(), [](unsigned char c) { return c == 0; });
    if (zeros)
        warnings.push_back(quoted(name) + ": " + bytes +
                           " bytes of zeros after the audio are ignored");
    else if (end.position <= audio.end() + 1)
        warnings.push_back(quoted(name) + ": its header gives less audio than the file holds: " +
                           bytes + " bytes after the audio are not a chunk and are not rendered");
    else
        warnings.push_back(quoted(name) + ": " + bytes + " bytes at " + text(end.position) +
                           after(end) + " are not a chunk and are ignored");
}

// A second format chunk: the same as the first is harmless; another is refused, since either could
// be the true one (a 48 kHz file would otherwise play at the second's 8000 Hz).
void noteSecondFormat(const std::string& difference, const std::string& chunkName,
                      const std::string& name, std::vector<std::string>& warnings)
{
    if (!difference.empty())
        contradiction(name, "its two " + chunkName + " chunks disagree: " + difference);
    warnings.push_back(quoted(name) + ": a second " + chunkName +
                       " chunk, the same as the first, is ignored");
}

struct Field
{
    const char* name;
    std::string first;
    std::string second;
};

std::string firstDifference(std::initializer_list<Field> fields)
{
    for (const auto& f : fields)
        if (f.first != f.second)
            return std::string(f.name) + " is " + f.first + " in the first and " + f.second +
                   " in the second";
    return {};
}

// A format chunk's first bytes, enough to compare a second one with; refused when shorter than
// the `needed` fields.
Bytes formatBody(juce::InputStream& in, const Chunk& chunk, std::size_t needed,
                 const std::string& name)
{
    auto body =
        bytesAt(in, chunk.body(), static_cast<int>(std::min<std::uint64_t>(chunk.size, 64)));
    if (body.size() < needed)
        unsupported(name, "has a format chunk cut short (" + text(chunk.size) + " bytes; " +
                              text(needed) + " needed)");
    return body;
}

// The frames to render: what the header claims, as far as the file holds them.
void countFrames(InputHeader& header, juce::int64 fileSize, std::uint64_t claimedFrames,
                 bool streamed, const std::string& name)
{
    const auto frameBytes = static_cast<std::uint64_t>(header.channels) *
                            static_cast<std::uint64_t>(header.bytesPerSample);
    const std::uint64_t held =
        header.dataStart < fileSize
            ? static_cast<std::uint64_t>(fileSize - header.dataStart) / frameBytes
            : 0;
    if (held == 0 || (claimedFrames == 0 && !streamed))
        noAudio(name, "");
    header.frames = streamed ? held : std::min(claimedFrames, held);
    if (!streamed && claimedFrames > held)
        header.warnings.push_back("the header of " + quoted(name) + " claims " +
                                  describeFrames(claimedFrames, header.sampleRate) +
                                  "; the file holds " + describeFrames(held, header.sampleRate) +
                                  ": rendering those");
}

// ---- WAV and RF64 ----

struct WavFormat
{
    std::uint64_t size = 0;
    std::uint32_t tag = 0, channels = 0, rate = 0, byteRate = 0, blockAlign = 0, bits = 0;
    std::uint32_t validBits = 0;         // extensible: the bits of a sample that carry audio
    std::optional<std::uint32_t> subTag; // extensible: the format tag of a standard subformat
    Bytes body;                          // its first bytes, to compare a second chunk with
};

WavFormat readWavFormat(juce::InputStream& in, const Chunk& chunk, const std::string& name)
{
    WavFormat f;
    f.size = chunk.size;
    f.body = formatBody(in, chunk, 16, name);
    f.tag = littleEndian(f.body, 0, 2);
    f.channels = littleEndian(f.body, 2, 2);
    f.rate = littleEndian(f.body, 4, 4);
    f.byteRate = littleEndian(f.body, 8, 4);
    f.blockAlign = littleEndian(f.body, 12, 2);
    f.bits = littleEndian(f.body, 14, 2);
    if (f.tag == 0xfffe && f.body.size() >= 40)
    {
        f.validBits = littleEndian(f.body, 18, 2);
        // A standard subformat GUID: a format tag, then these fourteen bytes.
        static const unsigned char tail[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        if (std::equal(std::begin(tail), std::end(tail), f.body.begin() + 26))
            f.subTag = littleEndian(f.body, 24, 2);
    }
    return f;
}

std::string wavDifference(const WavFormat& a, const WavFormat& b)
{
    auto difference =
        firstDifference({{"the format", hex(a.tag), hex(b.tag)},
                         {"the channel count", text(a.channels), text(b.channels)},
                         {"the sample rate", text(a.rate) + " Hz", text(b.rate) + " Hz"},
                         {"bytes a second", text(a.byteRate), text(b.byteRate)},
                         {"the block align", text(a.blockAlign), text(b.blockAlign)},
                         {"bits per sample", text(a.bits), text(b.bits)}});
    if (difference.empty() && a.body != b.body)
        difference = "their extensions differ";
    return difference;
}

// Whether the data chunk's bytes are whole frames; a streamed WAV's, of no given size, are.
bool wholeFrames(std::optional<std::uint64_t> dataBytes, std::uint64_t frameBytes)
{
    return !dataBytes || *dataBytes % frameBytes == 0;
}

// The block align (bytes a frame) against the channel count and the bit depth, when they disagree.
// The bytes a second are the rate times the frame size, a witness for one side or the other.
// Chosen, always with a warning naming the field ignored, and only where the data chunk holds
// whole frames of the reading:
// - the channels and bits agree with the bytes a second: the block align alone is wrong, and the
//   samples are read as channels and bits say.
// - the block align agrees with the bytes a second and leaves a whole sample width for the given
//   channels, while the bit depth could not hold the frame at another channel count: the bit
//   depth alone is wrong (a 16-bit file whose header says 24 bits). Not for float, whose
//   width the format fixes.
// When either the bit depth or the channel count could be the wrong one (a 2-byte frame is one
// 16-bit channel or two 8-bit ones) nothing tells them apart: refused, as is anything else.
std::uint32_t sampleWidth(const WavFormat& f, bool isFloat, std::optional<std::uint64_t> dataBytes,
                          const std::string& name, std::vector<std::string>& warnings)
{
    const std::uint32_t width = f.bits / 8;
    const std::uint32_t frame = f.channels * width;
    if (f.blockAlign == frame)
        return width;
    const auto bytesAFrame = [&](std::uint32_t bytes)
    { return std::uint64_t{f.byteRate} == std::uint64_t{f.rate} * bytes; };
    const std::string channelsAndBits = text(f.channels) +
                                        (f.channels == 1 ? " channel" : " channels") + " of " +
                                        text(f.bits) + "-bit samples";
    if (bytesAFrame(frame) && wholeFrames(dataBytes, frame))
    {
        warnings.push_back(quoted(name) + ": block align " + text(f.blockAlign) +
                           " ignored: " + channelsAndBits + " and " + text(f.byteRate) +
                           " bytes a second say " + text(frame));
        return width;
    }
    const std::uint32_t alignWidth = f.blockAlign % f.channels == 0 ? f.blockAlign / f.channels : 0;
    const bool otherChannelCount = f.blockAlign % width == 0;
    if (!isFloat && alignWidth >= 1 && alignWidth <= 4 && !otherChannelCount &&
        bytesAFrame(f.blockAlign) && wholeFrames(dataBytes, f.blockAlign))
    {
        warnings.push_back(quoted(name) + ": bits per sample " + text(f.bits) +
                           " ignored: block align " + text(f.blockAlign) + " and " +
                           text(f.byteRate) + " bytes a second say " + text(8 * alignWidth) +
                           "-bit samples");
        return alignWidth;
    }
    contradiction(name, "block align is " + text(f.blockAlign) + " but " + channelsAndBits +
                            " take " + text(frame) + " bytes");
}

// How the samples are stored, from the format chunk: refused where the renderer cannot read them
// or the fields contradict each other beyond repair.
void checkWavFormat(InputHeader& header, const WavFormat& f, std::optional<std::uint64_t> dataBytes,
                    const std::string& name)
{
    const bool extensible = f.tag == 0xfffe;
    if (extensible && f.size < 40)
        unsupported(name, "has an extensible format chunk cut short (" + text(f.size) +
                              " bytes; 40 needed)");
    if (extensible && !f.subTag)
        unsupported(name, "is encoded (an extensible subformat of its own); PCM and float only");
    const std::uint32_t encoding = extensible ? *f.subTag : f.tag;
    if (encoding != 1 && encoding != 3)
        unsupported(name, "is encoded (format " + hex(encoding) + "); PCM and float only");
    checkChannelsAndRate(name, f.channels, f.rate);
    checkWholeBytes(name, f.bits);
    header.isFloat = encoding == 3;
    // The format and the bit depth both name how a sample is encoded, while the other fields count
    // bytes only and cannot tell a float from an integer of the same width. A wrong guess plays the
    // file as full-scale noise: refused.
    if (header.isFloat && f.bits != 32)
        contradiction(name, std::string(extensible ? "subformat" : "format") +
                                " says float but bits per sample is " + text(f.bits));
    header.channels = static_cast<int>(f.channels);
    header.sampleRate = f.rate;
    header.bytesPerSample =
        static_cast<int>(sampleWidth(f, header.isFloat, dataBytes, name, header.warnings));
    header.unsignedBytes = header.bytesPerSample == 1;
    // The samples' width decides how they are read; valid bits only say how many carry audio.
    if (extensible && f.validBits > 8u * static_cast<std::uint32_t>(header.bytesPerSample))
        header.warnings.push_back(quoted(name) + ": valid bits per sample " + text(f.validBits) +
                                  " ignored: the samples are " + text(8 * header.bytesPerSample) +
                                  " bits wide");
}

InputHeader scanWav(juce::InputStream& in, juce::int64 fileSize, bool rf64, const std::string& name)
{
    InputHeader header;
    std::optional<WavFormat> format;
    std::optional<Chunk> data;
    std::optional<std::uint64_t> ds64DataBytes;
    bool streamed = false;
    const auto end = walkChunks(
        in, fileSize, false, "data",
        [&](Chunk& chunk)
        {
            if (rf64 && chunk.id == "ds64" && !data)
            {
                const auto sizes = bytesAt(in, chunk.body(), 16);
                if (sizes.size() == 16)
                    ds64DataBytes = littleEndian64(sizes, 8);
                return false;
            }
            if (chunk.id == "fmt ")
            {
                const auto parsed = readWavFormat(in, chunk, name);
                if (format)
                    noteSecondFormat(wavDifference(*format, parsed), "format", name,
                                     header.warnings);
                else
                    format = parsed;
                return false;
            }
            if (chunk.id != "data")
                return false;
            if (data)
            {
                header.warnings.push_back(quoted(name) + ": a second data chunk, at byte " +
                                          text(chunk.start) + ", is ignored");
                return false;
            }
            if (!format)
                unsupported(name, "has no format chunk before its audio");
            if (rf64 && ds64DataBytes)
            {
                streamed = *ds64DataBytes == 0;
                chunk.size = std::min<std::uint64_t>(*ds64DataBytes, std::uint64_t{1} << 62);
            }
            else
            {
                streamed = chunk.size == 0 || chunk.size == 0xffffffffu;
                if (rf64 && streamed)
                    header.warnings.push_back(quoted(name) +
                                              ": an RF64 file without a ds64 chunk: its audio is "
                                              "read to the end of the file");
            }
            data = chunk;
            // A streamed WAV's samples run to the end of the file: nothing follows them.
            return streamed;
        });
    if (!data)
        missing(end, name, fileSize, "audio data");
    checkWavFormat(header, *format,
                   streamed ? std::optional<std::uint64_t>{} : std::optional(data->size), name);
    header.dataStart = data->body();
    const auto frameBytes = static_cast<std::uint64_t>(header.channels * header.bytesPerSample);
    countFrames(header, fileSize, data->size / frameBytes, streamed, name);
    noteBytesAfterAudio(in, end, *data, fileSize, name, header.warnings);
    return header;
}

// ---- AIFF and AIFC ----

// An AIFF's rate is an 80-bit extended float; only whole rates are used, as audio files have.
double extendedRate(const Bytes& b, std::size_t at)
{
    const int exponent = static_cast<int>(bigEndian(b, at, 2) & 0x7fff) - 16383;
    const double mantissa = static_cast<double>(bigEndian(b, at + 2, 4)) * 4294967296.0 +
                            static_cast<double>(bigEndian(b, at + 6, 4));
    if ((b[at] & 0x80) != 0 || mantissa == 0.0)
        return 0.0;
    return std::floor(std::ldexp(mantissa, exponent - 63));
}

struct AiffFormat
{
    std::uint64_t size = 0;
    std::uint32_t channels = 0, frames = 0, bits = 0;
    double rate = 0.0;
    std::string compression; // the four characters after the first 18 bytes, where there are some
    Bytes body;
};

AiffFormat readAiffFormat(juce::InputStream& in, const Chunk& chunk, const std::string& name)
{
    AiffFormat f;
    f.size = chunk.size;
    f.body = formatBody(in, chunk, 18, name);
    f.channels = bigEndian(f.body, 0, 2);
    f.frames = bigEndian(f.body, 2, 4);
    f.bits = bigEndian(f.body, 6, 2);
    f.rate = extendedRate(f.body, 8);
    if (f.body.size() >= 22)
        f.compression = idOf(f.body, 18);
    return f;
}

std::string aiffDifference(const AiffFormat& a, const AiffFormat& b)
{
    char rates[2][32];
    std::snprintf(rates[0], sizeof rates[0], "%.0f Hz", a.rate);
    std::snprintf(rates[1], sizeof rates[1], "%.0f Hz", b.rate);
    auto difference = firstDifference({{"the channel count", text(a.channels), text(b.channels)},
                                       {"the frame count", text(a.frames), text(b.frames)},
                                       {"bits per sample", text(a.bits), text(b.bits)},
                                       {"the sample rate", rates[0], rates[1]},
                                       {"the compression", a.compression, b.compression}});
    if (difference.empty() && a.body != b.body)
        difference = "the rest of the chunks differ";
    return difference;
}

void checkAiffFormat(InputHeader& header, const AiffFormat& f, bool aifc, const std::string& name)
{
    std::string type = "NONE";
    if (aifc && f.compression.empty())
        header.warnings.push_back(quoted(name) + ": its COMM chunk names no compression: read as "
                                                 "uncompressed big-endian samples");
    else if (aifc)
        type = f.compression;
    else if (f.body.size() >= 22 && isChunkId(f.body, 18) && f.compression != "NONE" &&
             f.compression != "twos")
        // An AIFF's samples are plain big-endian PCM and its COMM chunk names no compression; four
        // letters where an AIFC's would stand name one all the same. Which of the two is true,
        // nothing tells, and the wrong one plays noise: refused.
        contradiction(name, "the file says AIFF, whose samples are plain, but its COMM chunk names "
                            "the compression '" +
                                f.compression + "'");
    const bool isFloat = type == "fl32" || type == "FL32";
    if (type != "NONE" && type != "twos" && type != "sowt" && !isFloat)
        unsupported(name, "is compressed ('" + type + "'); PCM and float only");
    checkChannelsAndRate(name, f.channels, f.rate);
    checkWholeBytes(name, f.bits);
    // As for a WAV's format: the compression and the bit depth both name the encoding.
    if (isFloat && f.bits != 32)
        contradiction(name, "compression says 32-bit float ('" + type +
                                "') but bits per sample is " + text(f.bits));
    header.aiff = true;
    header.channels = static_cast<int>(f.channels);
    header.bytesPerSample = static_cast<int>(f.bits / 8);
    header.isFloat = isFloat;
    header.bigEndian = type != "sowt";
    header.sampleRate = f.rate;
}

InputHeader scanAiff(juce::InputStream& in, juce::int64 fileSize, bool aifc,
                     const std::string& name)
{
    InputHeader header;
    std::optional<AiffFormat> format;
    std::optional<Chunk> sound;
    std::uint32_t offset = 0;
    // The walk goes on past the SSND chunk: the COMM chunk may follow it.
    const auto end = walkChunks(in, fileSize, true, "SSND",
                                [&](Chunk& chunk)
                                {
                                    if (chunk.id == "COMM")
                                    {
                                        const auto parsed = readAiffFormat(in, chunk, name);
                                        if (format)
                                            noteSecondFormat(aiffDifference(*format, parsed),
                                                             "COMM", name, header.warnings);
                                        else
                                            format = parsed;
                                    }
                                    else if (chunk.id == "SSND" && sound)
                                        header.warnings.push_back(
                                            quoted(name) + ": a second SSND chunk, at byte " +
                                            text(chunk.start) + ", is ignored");
                                    else if (chunk.id == "SSND")
                                    {
                                        sound = chunk;
                                        const auto fields = bytesAt(in, chunk.body(), 4);
                                        offset = fields.size() == 4 ? bigEndian(fields, 0, 4) : 0;
                                    }
                                    return false;
                                });
    if (!sound)
        missing(end, name, fileSize, "audio data");
    if (!format)
        missing(end, name, fileSize, "COMM chunk");
    checkAiffFormat(header, *format, aifc, name);
    // The samples follow the SSND chunk's offset and block size fields, and the offset.
    const std::uint64_t lead = 8 + std::uint64_t{offset};
    header.dataStart = sound->body() + static_cast<juce::int64>(lead);
    const auto frameBytes = static_cast<std::uint64_t>(header.channels * header.bytesPerSample);
    const std::uint64_t soundFrames = sound->size > lead ? (sound->size - lead) / frameBytes : 0;
    const std::uint64_t claimed = std::min<std::uint64_t>(format->frames, soundFrames);
    countFrames(header, fileSize, claimed, false, name);
    // The two counts disagree: the smaller is rendered, and said, unless the file's end already
    // was.
    if (header.frames == claimed && format->frames != soundFrames)
        header.warnings.push_back(quoted(name) + ": its COMM chunk gives " + text(format->frames) +
                                  " frames and its SSND chunk's size " + text(soundFrames) +
                                  ": rendering " + describeFrames(claimed, header.sampleRate));
    noteBytesAfterAudio(in, end, *sound, fileSize, name, header.warnings);
    return header;
}
} // namespace

InputHeader readInputHeader(juce::InputStream& in, const std::string& name)
{
    const auto fileSize = in.getTotalLength();
    const auto head = bytesAt(in, 0, 12);
    if (head.size() == 12)
    {
        const auto container = idOf(head, 0);
        const auto kind = idOf(head, 8);
        if ((container == "RIFF" || container == "RF64") && kind == "WAVE")
            return scanWav(in, fileSize, container == "RF64", name);
        if (container == "FORM" && (kind == "AIFF" || kind == "AIFC"))
            return scanAiff(in, fileSize, kind == "AIFC", name);
    }
    unsupported(name, "is not a readable WAV or AIFF file");
}
