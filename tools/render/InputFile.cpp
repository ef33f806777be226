#include "tools/render/InputFile.h"

#include "tools/render/RenderOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

// The framework's readers take a header's sizes on trust: a data size beyond the end of the file
// reads as silence for as long as it claims, a streamed WAV (data size 0) reads as nothing, and a
// container size of 0 hides every chunk. So the chunks are walked here first, to learn where the
// audio lies and how much of it the file really holds.
namespace
{
// More chunks than any real file has before its audio: a walk through a hostile file ends soon.
constexpr int maxChunksBeforeAudio = 4096;

// A few bytes of the header replaced, as the writer would have written them had it finished.
struct Mend
{
    juce::int64 offset = 0;
    std::vector<unsigned char> bytes;
};

struct Layout
{
    bool recognised = false; // RIFF or RF64 WAVE, FORM AIFF or AIFC
    bool aiff = false;
    juce::int64 dataStart = -1;              // first byte of the samples; -1 when the file has none
    std::uint64_t claimedBytes = 0;          // the size of the samples as the header gives it
    std::optional<std::uint32_t> aiffFrames; // an AIFF's own count of frames
    bool streamed = false; // a WAV written as a stream: its samples run to the end of the file
    std::string problem;   // why the file cannot be rendered, when its header says so
    std::vector<Mend> mends;
};

// Up to `count` bytes at `offset`; fewer where the file ends.
std::vector<unsigned char> bytesAt(juce::InputStream& in, juce::int64 offset, int count)
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
    if (!in.setPosition(offset))
        return {};
    bytes.resize(static_cast<std::size_t>(std::max(0, in.read(bytes.data(), count))));
    return bytes;
}

std::uint32_t littleEndian(const std::vector<unsigned char>& b, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size; i-- > 0;)
        value = (value << 8) | b[at + static_cast<std::size_t>(i)];
    return value;
}

std::uint64_t littleEndian64(const std::vector<unsigned char>& b, std::size_t at)
{
    return littleEndian(b, at, 4) | (std::uint64_t{littleEndian(b, at + 4, 4)} << 32);
}

std::uint32_t bigEndian(const std::vector<unsigned char>& b, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | b[at + static_cast<std::size_t>(i)];
    return value;
}

std::string idOf(const std::vector<unsigned char>& b, std::size_t at)
{
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

Mend mendLittleEndian(juce::int64 offset, std::uint64_t value, int size)
{
    Mend mend{offset, {}};
    for (int i = 0; i < size; ++i)
        mend.bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return mend;
}

Mend mendBigEndian(juce::int64 offset, std::uint32_t value)
{
    return {offset,
            {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
             static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)}};
}

std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

std::string rateProblem(double rate)
{
    char text[64];
    std::snprintf(text, sizeof text, "has a sample rate of %.0f Hz", rate);
    return text;
}

bool wholeBytes(std::uint32_t bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The reader takes a channel count as a signed number: 65535 would read as -1.
std::string channelProblem(std::uint32_t channels)
{
    if (channels >= 1 && channels <= 2)
        return {};
    return "has " + std::to_string(channels) + " channels; mono or stereo only";
}

// The format chunk's fields that decide whether there is audio to read, in the reader's terms.
std::string wavFormatProblem(juce::InputStream& in, juce::int64 body, std::uint32_t size)
{
    const auto fmt = bytesAt(in, body, 16);
    if (size < 16 || fmt.size() < 16)
        return "has a format chunk cut short";
    const auto tag = littleEndian(fmt, 0, 2);
    const auto channels = littleEndian(fmt, 2, 2);
    const auto rate = littleEndian(fmt, 4, 4);
    const auto bits = littleEndian(fmt, 14, 2);
    if (tag != 1 && tag != 3 && tag != 0xfffe)
        return "is encoded (format " + hex(tag) + "); PCM and float only";
    if (!channelProblem(channels).empty())
        return channelProblem(channels);
    // The reader takes the rate as a signed number.
    if (rate == 0 || rate > 0x7fffffffu)
        return rateProblem(rate);
    if (!wholeBytes(bits))
        return "has " + std::to_string(bits) + "-bit samples; 8, 16, 24 and 32 only";
    return {};
}

// Walks the chunks after the container's 12-byte header until `visit(id, size, start)` says it
// has found what it looks for (true), or the file ends. False when it never did.
template <typename Visit>
bool walkChunks(juce::InputStream& in, juce::int64 fileSize, bool bigEndianSizes, Visit visit)
{
    juce::int64 position = 12;
    for (int chunk = 0; chunk < maxChunksBeforeAudio && position + 8 <= fileSize; ++chunk)
    {
        const auto header = bytesAt(in, position, 8);
        if (header.size() < 8)
            return false;
        const std::uint32_t size =
            bigEndianSizes ? bigEndian(header, 4, 4) : littleEndian(header, 4, 4);
        if (visit(idOf(header, 0), size, position))
            return true;
        position += 8 + static_cast<juce::int64>(size) + (size & 1);
    }
    return false;
}

Layout scanWav(juce::InputStream& in, juce::int64 fileSize, bool rf64)
{
    Layout layout;
    layout.recognised = true;
    const auto riff = bytesAt(in, 0, 12);
    std::uint64_t containerEnd = 8 + std::uint64_t{littleEndian(riff, 4, 4)};
    juce::int64 ds64 = -1;
    std::optional<std::uint64_t> ds64DataBytes;
    bool haveFormat = false;
    walkChunks(
        in, fileSize, false,
        [&](const std::string& id, std::uint32_t size, juce::int64 start)
        {
            const juce::int64 body = start + 8;
            if (rf64 && id == "ds64")
            {
                const auto sizes = bytesAt(in, body, 16);
                if (sizes.size() == 16)
                {
                    ds64 = body;
                    containerEnd = 8 + littleEndian64(sizes, 0);
                    ds64DataBytes = littleEndian64(sizes, 8);
                }
                return false;
            }
            if (id == "fmt ")
            {
                layout.problem = wavFormatProblem(in, body, size);
                haveFormat = true;
                return !layout.problem.empty();
            }
            if (id != "data")
                return false;
            if (!haveFormat)
            {
                layout.problem = "has no format chunk before its audio";
                return true;
            }
            layout.dataStart = body;
            if (rf64)
            {
                layout.claimedBytes = ds64DataBytes.value_or(size);
                layout.streamed = ds64DataBytes && *ds64DataBytes == 0;
                if (ds64 >= 0 && containerEnd < static_cast<std::uint64_t>(body))
                    layout.mends.push_back(
                        mendLittleEndian(ds64, static_cast<std::uint64_t>(fileSize - 8), 8));
                return true;
            }
            layout.claimedBytes = size;
            layout.streamed = size == 0 || size == 0xffffffffu;
            // A container that ends before its audio hides the chunks from the reader; a
            // streamed data size sends it looking for chunks inside the samples.
            if (containerEnd < static_cast<std::uint64_t>(body))
                layout.mends.push_back(mendLittleEndian(
                    4,
                    std::min<std::uint64_t>(static_cast<std::uint64_t>(fileSize - 8), 0xffffffffu),
                    4));
            if (layout.streamed)
                layout.mends.push_back(
                    mendLittleEndian(start + 4,
                                     std::min<std::uint64_t>(
                                         static_cast<std::uint64_t>(fileSize - body), 0xfffffffeu),
                                     4));
            return true;
        });
    return layout;
}

// An AIFF's rate is an 80-bit extended float.
double extendedRate(const std::vector<unsigned char>& b, std::size_t at)
{
    const int exponent = static_cast<int>(bigEndian(b, at, 2) & 0x7fff) - 16383;
    const double mantissa = static_cast<double>(bigEndian(b, at + 2, 4)) * 4294967296.0 +
                            static_cast<double>(bigEndian(b, at + 6, 4));
    if ((b[at] & 0x80) != 0 || mantissa == 0.0)
        return 0.0;
    return std::ldexp(mantissa, exponent - 63);
}

std::string aiffFormatProblem(juce::InputStream& in, juce::int64 body, std::uint32_t size,
                              std::uint32_t& frames)
{
    const auto comm = bytesAt(in, body, 22);
    if (size < 18 || comm.size() < 18)
        return "has a format chunk cut short";
    const auto channels = bigEndian(comm, 0, 2);
    frames = bigEndian(comm, 2, 4);
    const auto bits = bigEndian(comm, 6, 2);
    const double rate = extendedRate(comm, 8);
    // The reader takes a format chunk longer than the plain one to name its compression.
    if (size > 18 && comm.size() >= 22)
    {
        const auto compression = idOf(comm, 18);
        if (compression != "NONE" && compression != "twos" && compression != "sowt" &&
            compression != "fl32" && compression != "FL32")
            return "is compressed ('" + compression + "'); PCM and float only";
    }
    if (!channelProblem(channels).empty())
        return channelProblem(channels);
    // The reader's limit: the rate's exponent must fit 30 bits.
    if (!(rate >= 1.0 && rate < 1073741824.0))
        return rateProblem(rate);
    if (!wholeBytes(bits))
        return "has " + std::to_string(bits) + "-bit samples; 8, 16, 24 and 32 only";
    return {};
}

Layout scanAiff(juce::InputStream& in, juce::int64 fileSize)
{
    Layout layout;
    layout.recognised = true;
    layout.aiff = true;
    const auto form = bytesAt(in, 0, 12);
    // The reader takes the container's size as a signed number.
    const juce::int64 containerEnd = 8 + static_cast<std::int32_t>(bigEndian(form, 4, 4));
    juce::int64 neededEnd = 0; // the reader must meet both chunks' fields inside the container
    juce::int64 dataStart = -1;
    const bool found =
        walkChunks(in, fileSize, true,
                   [&](const std::string& id, std::uint32_t size, juce::int64 start)
                   {
                       const juce::int64 body = start + 8;
                       if (id == "COMM")
                       {
                           std::uint32_t frames = 0;
                           layout.problem = aiffFormatProblem(in, body, size, frames);
                           if (!layout.problem.empty())
                               return true;
                           layout.aiffFrames = frames;
                           neededEnd = std::max(neededEnd, body + 18);
                       }
                       else if (id == "SSND")
                       {
                           const auto fields = bytesAt(in, body, 8);
                           if (fields.size() < 8)
                               return false;
                           // The offset is read as a signed number, as the reader does.
                           const auto offset = static_cast<std::int32_t>(bigEndian(fields, 0, 4));
                           dataStart = std::clamp<juce::int64>(body + 8 + offset, 0, fileSize);
                           layout.claimedBytes = size >= 8 ? size - 8 : 0;
                           neededEnd = std::max(neededEnd, body + 8);
                       }
                       return layout.aiffFrames && dataStart >= 0;
                   });
    if (!found || !layout.problem.empty())
        return layout;
    layout.dataStart = dataStart;
    if (containerEnd < neededEnd)
        layout.mends.push_back(mendBigEndian(
            4, static_cast<std::uint32_t>(std::min<juce::int64>(fileSize - 8, 0x7fffffff))));
    return layout;
}

Layout scan(juce::InputStream& in)
{
    const auto fileSize = in.getTotalLength();
    const auto head = bytesAt(in, 0, 12);
    if (head.size() < 12)
        return {};
    const auto container = idOf(head, 0);
    const auto kind = idOf(head, 8);
    if ((container == "RIFF" || container == "RF64") && kind == "WAVE")
        return scanWav(in, fileSize, container == "RF64");
    if (container == "FORM" && (kind == "AIFF" || kind == "AIFC"))
        return scanAiff(in, fileSize);
    return {};
}

// The file as its header should have been written: the mended bytes in place of the written ones.
class MendedStream : public juce::InputStream
{
public:
    MendedStream(std::unique_ptr<juce::InputStream> file, std::vector<Mend> headerMends)
        : source(std::move(file)), mends(std::move(headerMends))
    {
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition(juce::int64 position) override { return source->setPosition(position); }

    int read(void* destination, int bytes) override
    {
        const juce::int64 start = source->getPosition();
        const int got = source->read(destination, bytes);
        auto* out = static_cast<unsigned char*>(destination);
        for (const auto& mend : mends)
            for (std::size_t i = 0; i < mend.bytes.size(); ++i)
            {
                const juce::int64 at = mend.offset + static_cast<juce::int64>(i) - start;
                if (at >= 0 && at < got)
                    out[at] = mend.bytes[i];
            }
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    std::vector<Mend> mends;
};

std::string describeFrames(std::uint64_t frames, double sampleRate)
{
    char text[64];
    std::snprintf(text, sizeof text, "%llu frames (%.2f s)",
                  static_cast<unsigned long long>(frames),
                  static_cast<double>(frames) / sampleRate);
    return text;
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> openInput(const std::string& path, std::ostream& err)
{
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(path));
    if (file.isDirectory())
        throw RenderError("cannot read input '" + path + "': it is a directory");
    if (!file.existsAsFile())
        throw RenderError("cannot read input '" + path + "': no such file");
    std::unique_ptr<juce::InputStream> stream = file.createInputStream();
    if (stream == nullptr)
        throw RenderError("cannot read input '" + path + "': permission denied");
    const auto fileSize = stream->getTotalLength();
    const auto layout = scan(*stream);
    const std::string unreadable =
        "unsupported format: '" + path + "' is not a readable WAV or AIFF file";
    if (!layout.recognised)
        throw RenderError(unreadable);
    if (!layout.problem.empty())
        throw RenderError("unsupported format: '" + path + "' " + layout.problem);
    if (layout.dataStart < 0)
        throw RenderError("'" + path + "' holds no audio: it ends before its audio data");
    stream->setPosition(0);
    if (!layout.mends.empty())
        stream = std::make_unique<MendedStream>(std::move(stream), layout.mends);

    // WAV and AIFF only, whichever other formats the framework happens to be built with.
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (layout.aiff)
        reader.reset(juce::AiffAudioFormat().createReaderFor(stream.release(), true));
    else
        reader.reset(juce::WavAudioFormat().createReaderFor(stream.release(), true));
    if (reader == nullptr)
        throw RenderError(unreadable);
    if (!channelProblem(reader->numChannels).empty())
        throw RenderError("unsupported format: '" + path + "' " +
                          channelProblem(reader->numChannels));
    if (!(reader->sampleRate >= 1000.0 && reader->sampleRate <= 1536000.0))
        throw RenderError("unsupported format: '" + path + "' " + rateProblem(reader->sampleRate));

    // Only what the file holds is read, whatever its header claims.
    const std::uint64_t bytesPerFrame = reader->numChannels * reader->bitsPerSample / 8;
    if (bytesPerFrame == 0)
        throw RenderError(unreadable);
    const std::uint64_t held =
        static_cast<std::uint64_t>(fileSize - layout.dataStart) / bytesPerFrame;
    std::uint64_t claimed = layout.claimedBytes / bytesPerFrame;
    if (layout.aiffFrames)
        claimed = std::min<std::uint64_t>(claimed, *layout.aiffFrames);
    if (held == 0 || (claimed == 0 && !layout.streamed))
        throw RenderError("'" + path + "' holds no audio");
    const std::uint64_t frames = layout.streamed ? held : std::min(claimed, held);
    if (!layout.streamed && claimed > held)
        err << "lumasil-render: warning: the header of '" << path << "' claims "
            << describeFrames(claimed, reader->sampleRate) << "; the file holds "
            << describeFrames(held, reader->sampleRate) << ": rendering those\n";
    reader->lengthInSamples = static_cast<juce::int64>(frames);
    return reader;
}
