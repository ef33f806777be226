/*
 * Checks how the renderer reads its input files by building WAV, RF64, extensible WAV, AIFF and
 * AIFC files byte by byte in memory, damaging them one case at a time, and checking the exit
 * status, standard error, output length and samples. The helpers in the anonymous namespace build
 * on each other: tone and floatTone encode the same interleaved samples through encodedTone,
 * wavFile and aiffFile wrap them in headers at fixed offsets, and toRf64, toExtensible and toAifc
 * rewrite those headers in place, so each depends on the offsets the one before it leaves. The
 * last test opens intact files with openInput and compares every field and sample with the reader
 * the framework's own format gives.
 */
#include "tests/tools/render/RendererFixture.h"
#include "tools/render/InputFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>

// AIFF is read like WAV: the same samples render to the same output.
TEST_F(RendererTest, AiffInputRendersLikeWav)
{
    juce::AiffAudioFormat aiff;
    juce::WavAudioFormat wav;
    writeAudio(aiff, 24, "mono.aiff", 1, 44100.0, 4410);
    writeAudio(wav, 24, "mono24.wav", 1, 44100.0, 4410);
    // Both inputs share depth, channel count, rate and length and both renders use the same tail,
    // so a byte difference between the outputs can only come from how each input was read.
    ASSERT_EQ(run({p("mono.aiff"), p("a.wav"), "--tail", "0.1"}).status, 0);
    ASSERT_EQ(run({p("mono24.wav"), p("w.wav"), "--tail", "0.1"}).status, 0);
    EXPECT_EQ(fileBytes("a.wav"), fileBytes("w.wav")) << "AIFF and WAV of the same samples differ";
}

namespace
{
// Writes the low `size` bytes of `value`, least significant first: 0x1234 with size 2 gives 0x34
// then 0x12. Bytes at..at+size-1 must already exist, as operator[] does not grow the string.
void putLittle(std::string& bytes, std::size_t at, std::uint32_t value, int size = 4)
{
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// Writes the low `size` bytes of `value`, most significant first: 0x1234 with size 2 gives 0x12
// then 0x34. The string must already hold those bytes.
void putBig(std::string& bytes, std::size_t at, std::uint32_t value, int size = 4)
{
    for (int i = 0; i < size; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * (size - 1 - i)));
}

// 4800 frames is 0.10 s at 48 kHz and 19200 sample bytes, so an intact WAV is 19244 bytes; the
// expected messages below are worked from these numbers.
constexpr int damagedFrames = 4800; // 16-bit stereo at 48 kHz: 4 bytes a frame

// The i-th sample of the damaged files (interleaved): a quiet tone, so that a rendered frame is
// never silence.
std::int16_t toneSample(int i)
{
    // `i` counts interleaved samples, so frame f holds toneSample(2f) on the left and
    // toneSample(2f+1) on the right, and the two channels differ.
    return static_cast<std::int16_t>(3000.0 * std::sin(0.05 * static_cast<double>(i)));
}

// The tone, each sample written by `put(bytes, offset, sample)` into `width` bytes.
template <typename Put>
std::string encodedTone(std::size_t width, Put put)
{
    // Two channels per frame, so 4800 × 2 × 2 = 19200 bytes for 16-bit samples and 38400 for
    // 4-byte floats.
    std::string samples(damagedFrames * 2 * width, '\0');
    for (int i = 0; i < damagedFrames * 2; ++i)
        put(samples, static_cast<std::size_t>(i) * width, toneSample(i));
    return samples;
}

std::string tone(bool bigEndian)
{
    return encodedTone(2,
                       [=](std::string& s, std::size_t at, std::int16_t v)
                       {
                           // The cast keeps the two's complement bits, so a negative sample such
                           // as -1 is written as 0xffff.
                           const auto value = static_cast<std::uint16_t>(v);
                           bigEndian ? putBig(s, at, value, 2) : putLittle(s, at, value, 2);
                       });
}

// The tone as 32-bit floats, in either byte order.
std::string floatTone(bool bigEndian)
{
    return encodedTone(4,
                       [=](std::string& s, std::size_t at, std::int16_t v)
                       {
                           // Dividing by 32768 maps the 16-bit range onto [-1, 1), so 3000 becomes
                           // about 0.0916 and the float file holds the same tone as the integer
                           // one.
                           const float value = static_cast<float>(v) / 32768.0f;
                           std::uint32_t bits = 0;
                           // memcpy copies the float's bit pattern into an integer so it can be
                           // written in a chosen byte order.
                           std::memcpy(&bits, &value, 4);
                           bigEndian ? putBig(s, at, bits) : putLittle(s, at, bits);
                       });
}

// A stereo 48 kHz WAV with a 44-byte header: RIFF size at 4, format chunk at 12 (its size at 16,
// format 20, channels 22, rate 24, bytes a second 28, frame size 32, bits 34), data chunk at 36
// (its size at 40), samples from 44.
std::string wavFile(std::uint32_t format, std::uint32_t bits, const std::string& samples)
{
    // 16 + 20 + 8 = 44 bytes; the dots are placeholders that the RIFF and data sizes below
    // overwrite.
    std::string bytes = std::string("RIFF....WAVEfmt ") + std::string(20, '\0') + "data....";
    // Two channels: 16-bit samples give a 4-byte frame, 32-bit samples an 8-byte frame.
    const auto frameBytes = 2 * bits / 8;
    // The RIFF size counts everything after its own 8 bytes: 44 - 8 + 19200 = 19236 for the 16-bit
    // tone.
    putLittle(bytes, 4, static_cast<std::uint32_t>(36 + samples.size()));
    putLittle(bytes, 16, 16);
    putLittle(bytes, 20, format, 2);
    putLittle(bytes, 22, 2, 2);
    putLittle(bytes, 24, 48000);
    // 48000 × 4 = 192000 for 16-bit stereo, the figure the block-align messages below quote.
    putLittle(bytes, 28, 48000 * frameBytes);
    putLittle(bytes, 32, frameBytes, 2);
    putLittle(bytes, 34, bits, 2);
    putLittle(bytes, 40, static_cast<std::uint32_t>(samples.size()));
    return bytes + samples;
}

std::string plainWav()
{
    // Format 1 is integer PCM and format 3 is IEEE float, the WAVE format tags.
    return wavFile(1, 16, tone(false));
}

std::string floatWav()
{
    return wavFile(3, 32, floatTone(false));
}

// The plain WAV as RF64: RF64 in place of RIFF with its size 0xffffffff, a ds64 chunk after WAVE
// holding the RIFF size (at 20) and the data size (at 28) in 64 bits, the data chunk's own size
// 0xffffffff.
void toRf64(std::string& bytes, std::uint64_t riffSize, std::uint64_t dataSize)
{
    // 4 bytes of id, 4 of size and a 28-byte body: the 64-bit RIFF size at 8, the 64-bit data size
    // at 16, then a sample count and table length left zero.
    std::string ds64 = "ds64" + std::string(32, '\0');
    putLittle(ds64, 4, 28);
    // Each 64-bit size is written as two little-endian 32-bit halves, low half first, which makes
    // one little-endian 64-bit value.
    for (int half = 0; half < 2; ++half)
    {
        putLittle(ds64, 8 + 4 * static_cast<std::size_t>(half),
                  static_cast<std::uint32_t>(riffSize >> (32 * half)));
        putLittle(ds64, 16 + 4 * static_cast<std::size_t>(half),
                  static_cast<std::uint32_t>(dataSize >> (32 * half)));
    }
    // The data chunk's size is overwritten at 40 before the insert, because inserting the 36-byte
    // ds64 chunk at 12 moves it to 76. A caller's RIFF size of 36 + 36 + 19200 = 19272 is the
    // final length, 19280, less 8.
    bytes.replace(0, 4, "RF64");
    putLittle(bytes, 4, 0xffffffffu);
    putLittle(bytes, 40, 0xffffffffu);
    bytes.insert(12, ds64);
}

// A 44-byte-header WAV's format chunk made WAVE_FORMAT_EXTENSIBLE: 40 bytes, the extension after
// the first 16 (its size, valid bits at 38, channel mask, the subformat's GUID from 44 with the
// format `subformat` in its first two bytes); the data chunk at 60, its samples from 68.
void toExtensible(std::string& bytes, std::uint32_t subformat)
{
    // 24 bytes: the extension size (22) at 0, valid bits at 2, the channel mask at 4 and the
    // 16-byte subformat GUID at 8.
    std::string extension(24, '\0');
    putLittle(extension, 0, 22, 2);
    // Copies only the low byte of bits per sample into valid bits; the high byte stays 0, which
    // holds for the depths used here.
    extension[2] = bytes[34];
    // Mask 3 marks front left and front right, matching the two channels.
    putLittle(extension, 4, 3);
    putLittle(extension, 8, subformat, 2);
    // The 14 GUID bytes that follow the subformat's two; replace is given the length because the
    // literal holds zero bytes.
    static const char guidTail[] = "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71";
    extension.replace(10, 14, guidTail, 14);
    // Byte 36 is the end of the 16-byte format body, so the format chunk grows to 40 bytes and the
    // data chunk moves to 60.
    bytes.insert(36, extension);
    // The RIFF size is taken from the new length rather than adjusted, so it stays right after the
    // 24-byte insert.
    putLittle(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8));
    putLittle(bytes, 16, 40);
    putLittle(bytes, 20, 0xfffe, 2);
}

// An AIFF's rate: an 80-bit float, here of a whole number.
void putRate(std::string& bytes, std::size_t at, std::uint32_t rate)
{
    int top = 31;
    while (((rate >> top) & 1) == 0)
        --top;
    putBig(bytes, at, static_cast<std::uint32_t>(16383 + top), 2);
    putBig(bytes, at + 2, rate << (31 - top));
    // A whole number under 2^32 fits in the upper 32 mantissa bits, so the lower four bytes are
    // zero.
    putBig(bytes, at + 6, 0);
}

// A stereo 48 kHz AIFF: FORM size at 4, COMM chunk at 12 (its size at 16, channels 20, frames 22,
// bits 26, rate 28), SSND chunk at 38 (its size at 42, offset 46, block size 50), samples from 54.
std::string aiffFile(std::uint32_t bits, const std::string& samples)
{
    // 16 + 22 + 4 + 12 = 54 bytes: the 22 zeros are COMM's size and its 18-byte body, and the 12
    // after SSND are its size, offset and block size.
    std::string bytes =
        std::string("FORM....AIFFCOMM") + std::string(22, '\0') + "SSND" + std::string(12, '\0');
    // 54 - 8 + samples: the FORM size counts everything after its own 8 bytes.
    putBig(bytes, 4, static_cast<std::uint32_t>(46 + samples.size()));
    putBig(bytes, 16, 18);
    putBig(bytes, 20, 2, 2);
    // Frames = sample bytes / (2 channels × bytes per sample): 19200 / 4 = 4800.
    putBig(bytes, 22, static_cast<std::uint32_t>(samples.size() / (2 * bits / 8)));
    putBig(bytes, 26, bits, 2);
    putRate(bytes, 28, 48000);
    // The SSND size includes its 4-byte offset and 4-byte block size fields as well as the
    // samples.
    putBig(bytes, 42, static_cast<std::uint32_t>(8 + samples.size()));
    return bytes + samples;
}

std::string plainAiff()
{
    // Plain AIFF samples are big-endian, so the tone is encoded in that order.
    return aiffFile(16, tone(true));
}

// An AIFF made AIFC: its COMM chunk names the compression `type` (and an empty name); the SSND
// chunk at 44, its samples from 60.
void toAifc(std::string& bytes, const char* type)
{
    // Turns the form type at 8..11 from AIFF to AIFC.
    bytes[11] = 'C';
    // The 4-byte compression type plus two zero bytes (a zero-length name and its pad) go right
    // after the 18-byte COMM body, so COMM's size becomes 24 and SSND moves from 38 to 44. `type`
    // must hold at least four characters.
    bytes.insert(38, std::string(type, 4) + std::string(2, '\0'));
    putBig(bytes, 16, 24);
    putBig(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8));
}

std::string aifcFile(const char* type)
{
    // 'sowt' holds little-endian 16-bit samples and 'fl32' big-endian 32-bit floats; any other
    // type, such as 'NONE' or 'ima4', keeps the plain big-endian 16-bit samples.
    auto bytes = std::string(type) == "sowt"   ? aiffFile(16, tone(false))
                 : std::string(type) == "fl32" ? aiffFile(32, floatTone(true))
                                               : plainAiff();
    toAifc(bytes, type);
    return bytes;
}
} // namespace

// A damaged or streamed header never makes the renderer invent audio: it renders what the file
// really holds (saying so when the header claimed more), reads a streamed WAV to its end, or exits
// with status 2 and one line. The renders here have no tail, so the output is as long as the
// input that was read.
TEST_F(RendererTest, DamagedHeadersRenderWhatTheFileHoldsOrExitTwo)
{
    using Damage = std::function<void(std::string&)>;
    // Each helper returns a closure that captures offset, value or length by value, so each case
    // keeps its own damage until the loop applies it.
    const auto set = [](std::size_t at, std::uint32_t value, int size = 4) -> Damage
    { return [=](std::string& b) { putLittle(b, at, value, size); }; };
    const auto setBig = [](std::size_t at, std::uint32_t value, int size = 4) -> Damage
    { return [=](std::string& b) { putBig(b, at, value, size); }; };
    const auto cut = [](std::size_t length) -> Damage
    { return [=](std::string& b) { b.resize(length); }; };
    // Shared by the WAV and AIFF cut cases: 44 + 4000 + 3 and 54 + 4000 + 1 both leave 1000 whole
    // frames and part of one more.
    const std::string claimsMore = "claims 4800 frames (0.10 s); the file holds 1000 frames";
    // One damaged input: which intact file it starts from, how it is changed, and what the render
    // must give.
    struct Case
    {
        std::string name;
        bool aiff;
        Damage damage;
        int frames;      // rendered; 0 for exit status 2
        std::string err; // the message, or part of it; empty: nothing on standard error
    };
    // The numbers in the messages follow from the intact file. A data size of 0x7fffffff bytes is
    // 536870911 whole frames, 11184.81 s at 48 kHz. A data size of 2400 × 4 = 9600 leaves 19200 -
    // 9600 = 9600 bytes after the audio. A format chunk size read at 16 leaves 19244 - 20 = 19224
    // bytes after it.
    std::vector<Case> cases = {
        {"intact WAV", false, [](std::string&) {}, damagedFrames, ""},
        {"data size beyond the file", false, set(40, 0x7fffffff), damagedFrames,
         "claims 536870911 frames (11184.81 s); the file holds 4800 frames (0.10 s)"},
        {"data size with the top bit set", false, set(40, 0x80000000u), damagedFrames,
         "the file holds 4800 frames"},
        {"recording cut off inside the samples", false, cut(44 + 1000 * 4 + 3), 1000, claimsMore},
        {"data size shorter than the file", false, set(40, 2400 * 4), 2400,
         "its header gives less audio than the file holds: 9600 bytes after the audio are not a "
         "chunk"},
        {"data size not whole frames", false, set(40, damagedFrames * 4 + 3), damagedFrames, ""},
        {"streamed: data size 0", false, set(40, 0), damagedFrames, ""},
        {"streamed: data size 0xffffffff", false, set(40, 0xffffffffu), damagedFrames, ""},
        {"streamed: RIFF and data size 0", false,
         [](std::string& b)
         {
             // Both sizes are zero, so the file is read as streamed and its samples are read to
             // the end of the file.
             putLittle(b, 4, 0);
             putLittle(b, 40, 0);
         },
         damagedFrames, ""},
        {"RIFF size beyond the file", false, set(4, 0x7fffffff), damagedFrames, ""},
        {"RIFF size with the top bit set", false, set(4, 0x80000000u), damagedFrames, ""},
        {"format chunk size 0", false, set(16, 0), 0, "format chunk cut short"},
        {"format chunk size beyond the file", false, set(16, 0xfffffff0u), 0,
         "its 'fmt ' chunk says 4294967280 bytes, but only 19224 bytes of the file follow it"},
        {"no samples after the header", false, cut(44), 0, "holds no audio"},
        {"0 channels", false, set(22, 0, 2), 0, "has 0 channels; mono or stereo only"},
        {"65535 channels", false, set(22, 65535, 2), 0, "65535 channels; mono or stereo only"},
        {"sample rate 0", false, set(24, 0), 0, "sample rate of 0 Hz"},
        {"sample rate 2 GHz", false, set(24, 2000000000), 0, "sample rate of 2000000000 Hz"},
        {"sample rate 4 GHz", false, set(24, 4000000000u), 0, "sample rate of 4000000000 Hz"},
        {"MP3 inside a WAV", false, set(20, 0x55, 2), 0, "format 0x0055"},
        {"format 0", false, set(20, 0, 2), 0, "format 0x0000"},
        {"12-bit samples", false, set(34, 12, 2), 0, "12-bit samples"},
        {"0-bit samples", false, set(34, 0, 2), 0, "0-bit samples"},
        {"RF64", false,
         [](std::string& b) { toRf64(b, 36 + 36 + damagedFrames * 4, damagedFrames * 4); },
         damagedFrames, ""},
        {"RF64 data size beyond the file", false,
         [](std::string& b) { toRf64(b, 36 + 36 + damagedFrames * 4, std::uint64_t{1} << 40); },
         damagedFrames, "the file holds 4800 frames"},
        {"RF64 streamed: its sizes 0", false, [](std::string& b) { toRf64(b, 0, 0); },
         damagedFrames, ""},
        {"RF64 without its ds64 chunk", false,
         [](std::string& b)
         {
             // RF64 with the data size marked 0xffffffff but no ds64 chunk inserted, so no 64-bit
             // size exists and the audio is read to the end.
             b.replace(0, 4, "RF64");
             putLittle(b, 40, 0xffffffffu);
         },
         damagedFrames, "an RF64 file without a ds64 chunk: its audio is read to the end"},

        // Fields that contradict each other. The format and the bit depth both say how a sample is
        // encoded: refused. A bit depth or block align outvoted by the other fields is ignored.
        {"intact float WAV", false, [](std::string& b) { b = floatWav(); }, damagedFrames, ""},
        {"float WAV whose bits say 16", false,
         [](std::string& b)
         {
             // The format still says float (3) with an 8-byte block, but the bits field says 16.
             b = floatWav();
             putLittle(b, 34, 16, 2);
         },
         0, "format says float but bits per sample is 16"},
        {"float WAV whose bits say 24", false,
         [](std::string& b)
         {
             // Float with 24 bits is no float layout, so the contradiction is refused as well.
             b = floatWav();
             putLittle(b, 34, 24, 2);
         },
         0, "format says float but bits per sample is 24"},
        {"16-bit WAV whose bits say 24", false, set(34, 24, 2), damagedFrames,
         "bits per sample 24 ignored: block align 4 and 192000 bytes a second say 16-bit samples"},
        {"bits say 24, bytes a second neither 16 nor 24-bit", false,
         [](std::string& b)
         {
             // With bits 24 and 1000 bytes a second, block align 4 matches neither 16-bit nor
             // 24-bit stereo, so no two fields agree and the file is refused, unlike the case
             // before it, where block align and byte rate outvote the bits.
             putLittle(b, 34, 24, 2);
             putLittle(b, 28, 1000);
         },
         0, "block align is 4 but 2 channels of 24-bit samples take 6 bytes"},
        {"bits say 8: two 16-bit or four 8-bit channels", false, set(34, 8, 2), 0,
         "block align is 4 but 2 channels of 8-bit samples take 2 bytes"},
        {"block align of a mono frame, bytes a second to match", false,
         [](std::string& b)
         {
             // Block align 2 and 96000 = 48000 × 2 bytes a second agree on a 2-byte frame,
             // outvoting 2 channels of 16-bit samples; the file is refused.
             putLittle(b, 32, 2, 2);
             putLittle(b, 28, 96000);
         },
         0, "block align is 2 but 2 channels of 16-bit samples take 4 bytes"},
        {"block align 6", false, set(32, 6, 2), damagedFrames,
         "block align 6 ignored: 2 channels of 16-bit samples and 192000 bytes a second say 4"},
        {"block align 0", false, set(32, 0, 2), damagedFrames, "block align 0 ignored"},
        {"a second format chunk at 8000 Hz", false,
         [](std::string& b)
         {
             // Copies the 24-byte format chunk (id, size, 16-byte body). Within the copy the rate
             // sits at 12 and the byte rate at 16, so it becomes 8000 Hz at 8000 × 4 = 32000 bytes
             // a second, inserted before the data chunk.
             auto second = b.substr(12, 24);
             putLittle(second, 12, 8000);
             putLittle(second, 16, 32000);
             b.insert(36, second);
         },
         0,
         "its two format chunks disagree: the sample rate is 48000 Hz in the first and 8000 Hz in "
         "the second"},
        {"a second format chunk after the audio, at 8000 Hz", false,
         [](std::string& b)
         {
             // Only the rate is changed and the copy goes after the audio; the check matches only
             // the start of the message.
             auto second = b.substr(12, 24);
             putLittle(second, 12, 8000);
             b += second;
         },
         0, "its two format chunks disagree: the sample rate is 48000 Hz"},
        {"a second format chunk, the same", false,
         [](std::string& b) { b.insert(36, b.substr(12, 24)); }, damagedFrames,
         "a second format chunk, the same as the first, is ignored"},
        {"a LIST chunk after the audio", false,
         [](std::string& b) { b += std::string("LIST\x04\x00\x00\x00INFO", 12); }, damagedFrames,
         ""},
        {"zeros after the audio", false, [](std::string& b) { b += std::string(600, '\0'); },
         damagedFrames, "600 bytes of zeros after the audio are ignored"},
        {"a second data chunk", false,
         [](std::string& b)
         {
             // The length 12 is given because the literal holds zero bytes. The chunk starts at
             // 19244, the end of the intact file, the offset the message names.
             b += std::string("data\x04\x00\x00\x00"
                              "abcd",
                              12);
         },
         damagedFrames, "a second data chunk, at byte 19244, is ignored"},
        {"a LIST chunk's size beyond the file, before the audio", false,
         [](std::string& b) { b.insert(36, std::string("LIST\xf0\xff\xff\xffINFO", 12)); }, 0,
         "its 'LIST' chunk says 4294967280 bytes, but only 19212 bytes of the file follow it"},
        {"bytes that are no chunk before the audio", false,
         [](std::string& b) { b.insert(36, std::string(8, '\x01')); }, 0,
         "the bytes at 36, after its 'fmt ' chunk, are not a chunk; no audio data before them"},
        {"extensible PCM", false, [](std::string& b) { toExtensible(b, 1); }, damagedFrames, ""},
        {"extensible float", false,
         [](std::string& b)
         {
             // A float WAV turned extensible: subformat 3 and valid bits copied as 32.
             b = floatWav();
             toExtensible(b, 3);
         },
         damagedFrames, ""},
        {"extensible float whose bits say 16", false,
         [](std::string& b)
         {
             // Bits are changed after toExtensible, so valid bits still say 32 while bits per
             // sample says 16.
             b = floatWav();
             toExtensible(b, 3);
             putLittle(b, 34, 16, 2);
         },
         0, "subformat says float but bits per sample is 16"},
        {"extensible MP3", false, [](std::string& b) { toExtensible(b, 0x55); }, 0,
         "is encoded (format 0x0055)"},
        {"extensible, a subformat of its own", false,
         [](std::string& b)
         {
             // Byte 50 lies in the GUID past its two subformat bytes (44..45), so the subformat
             // still reads 1 but the GUID no longer matches.
             toExtensible(b, 1);
             b[50] = 'X';
         },
         0, "an extensible subformat of its own"},
        {"extensible, its format chunk cut short", false, set(20, 0xfffe, 2), 0,
         "has an extensible format chunk cut short (16 bytes; 40 needed)"},
        {"extensible, valid bits beyond the samples", false,
         [](std::string& b)
         {
             // Valid bits 24 inside 16-bit containers: the container width wins and the field is
             // reported.
             toExtensible(b, 1);
             putLittle(b, 38, 24, 2);
         },
         damagedFrames, "valid bits per sample 24 ignored: the samples are 16 bits wide"},
        {"big-endian RIFX", false, [](std::string& b) { b[3] = 'X'; }, 0,
         "is not a readable WAV or AIFF file"},

        {"intact AIFF", true, [](std::string&) {}, damagedFrames, ""},
        {"frame count and SSND size beyond the file", true,
         [](std::string& b)
         {
             // The COMM frame count and the SSND size both far exceed the file, which renders the
             // 4800 frames it holds.
             putBig(b, 22, 0x7fffffff);
             putBig(b, 42, 0x7fffffff);
         },
         damagedFrames, "the file holds 4800 frames (0.10 s)"},
        {"frame count beyond its SSND chunk", true, setBig(22, 0x80000000u), damagedFrames,
         "its COMM chunk gives 2147483648 frames and its SSND chunk's size 4800"},
        {"AIFF recording cut off inside the samples", true, cut(54 + 1000 * 4 + 1), 1000,
         claimsMore},
        {"frame count 0", true, setBig(22, 0), 0, "holds no audio"},
        {"SSND size 0", true, setBig(42, 0), 0, "holds no audio"},
        {"SSND offset beyond the file", true, setBig(46, 0x7fffffff), 0, "holds no audio"},
        {"FORM size 0", true, setBig(4, 0), damagedFrames, ""},
        {"FORM size negative", true, setBig(4, 0xfffffff0u), damagedFrames, ""},
        {"AIFF with 0 channels", true, setBig(20, 0, 2), 0, "has 0 channels"},
        {"AIFF with 65535 channels", true, setBig(20, 65535, 2), 0, "65535 channels"},
        {"AIFF sample rate 0", true,
         [](std::string& b) { std::fill(b.begin() + 28, b.begin() + 38, '\0'); }, 0,
         "sample rate of 0 Hz"},
        {"AIFF sample rate 4 GHz", true,
         [](std::string& b)
         {
             // Exponent 16383 + 31 puts the mantissa's top bit at 2^31, so the upper 32 bits read
             // as 4000000000 itself; the lower mantissa bytes keep their zeros.
             putBig(b, 28, 16383 + 31, 2);
             putBig(b, 30, 4000000000u);
         },
         0, "sample rate of 4000000000 Hz"},
        {"AIFF 12-bit samples", true, setBig(26, 12, 2), 0, "12-bit samples"},
        {"AIFC compressed", true, [](std::string& b) { toAifc(b, "ima4"); }, 0,
         "is compressed ('ima4')"},
        {"AIFF whose COMM chunk names a compression", true,
         [](std::string& b)
         {
             // The compression type is inserted after COMM's body and COMM's size set to 22 while
             // the form type stays AIFF; SSND moves to 42.
             b.insert(38, "ima4");
             putBig(b, 16, 22);
         },
         0,
         "the file says AIFF, whose samples are plain, but its COMM chunk names the compression "
         "'ima4'"},
        {"COMM size 0x7fffffff", true, setBig(16, 0x7fffffff), 0,
         "its 'COMM' chunk says 2147483647 bytes, but only 19234 bytes of the file follow it"},
        {"COMM size 0xffffffff", true, setBig(16, 0xffffffffu), 0,
         "its 'COMM' chunk says 4294967295 bytes"},
        {"SSND before COMM", true,
         [](std::string& b) { b = b.substr(0, 12) + b.substr(38) + b.substr(12, 26); },
         damagedFrames, ""},
        {"a second COMM chunk at 8000 Hz", true,
         [](std::string& b)
         {
             // Copies the 26-byte COMM chunk; the rate sits at 16 in the copy (28 - 12), and the
             // copy goes before SSND.
             auto second = b.substr(12, 26);
             putRate(second, 16, 8000);
             b.insert(38, second);
         },
         0,
         "its two COMM chunks disagree: the sample rate is 48000 Hz in the first and 8000 Hz in "
         "the second"},
        {"a second COMM chunk, the same", true,
         [](std::string& b) { b.insert(38, b.substr(12, 26)); }, damagedFrames,
         "a second COMM chunk, the same as the first, is ignored"},
        {"frame count below its SSND chunk", true, setBig(22, 2400), 2400,
         "its COMM chunk gives 2400 frames and its SSND chunk's size 4800: rendering 2400 frames "
         "(0.05 s)"},
        {"SSND chunk and frame count shorter than the file", true,
         [](std::string& b)
         {
             // Frame count and SSND size agree on 2400 frames (8 + 9600 bytes), leaving the other
             // 9600 sample bytes after the chunk.
             putBig(b, 22, 2400);
             putBig(b, 42, 8 + 2400 * 4);
         },
         2400, "its header gives less audio than the file holds: 9600 bytes after the audio"},
        {"AIFC 'fl32'", true, [](std::string& b) { b = aifcFile("fl32"); }, damagedFrames, ""},
        {"AIFC 'fl32' whose bits say 16", true,
         [](std::string& b)
         {
             // Bits changed after aifcFile, so the COMM chunk says 'fl32' with 16 bits.
             b = aifcFile("fl32");
             putBig(b, 26, 16, 2);
         },
         0, "compression says 32-bit float ('fl32') but bits per sample is 16"},
        {"AIFC 'sowt'", true, [](std::string& b) { b = aifcFile("sowt"); }, damagedFrames, ""},
        {"AIFC 'NONE'", true, [](std::string& b) { b = aifcFile("NONE"); }, damagedFrames, ""},
        {"AIFC whose COMM chunk names no compression", true, [](std::string& b) { b[11] = 'C'; },
         damagedFrames, "its COMM chunk names no compression: read as uncompressed"},
        {"FORM of another kind", true, [](std::string& b) { b[11] = 'X'; }, 0,
         "is not a readable WAV or AIFF file"},
    };
    // Cut short inside its header, at and between the fields' edges.
    for (std::size_t length = 0; length < 44; length += 2)
        cases.push_back({"WAV cut at byte " + std::to_string(length), false, cut(length), 0, ""});
    // As with the WAV loop above, steps of 2 up to a full header (44 bytes for WAV, 54 for AIFF)
    // land on and between the edges of its 2- and 4-byte fields; each cut must exit 2, and the
    // empty message leaves only the prefix and one-line checks.
    for (std::size_t length = 0; length < 54; length += 2)
        cases.push_back({"AIFF cut at byte " + std::to_string(length), true, cut(length), 0, ""});

    // Every case that renders is compared with this intact render. The AIFF cases use the same
    // reference because tone(true) holds the same samples in big-endian order.
    const auto intact = plainWav();
    ASSERT_TRUE(path("intact.wav").replaceWithData(intact.data(), intact.size()));
    ASSERT_EQ(run({p("intact.wav"), p("intact-out.wav"), "--tail", "0"}).status, 0);
    const auto reference = readWav("intact-out.wav").samples;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh intact file for each case, so no damage carries over from the case before.
        auto bytes = c.aiff ? plainAiff() : plainWav();
        c.damage(bytes);
        const auto input = path(c.aiff ? "damaged.aiff" : "damaged.wav");
        ASSERT_TRUE(input.replaceWithData(bytes.data(), bytes.size()));
        // Removing the old output lets a failed run be caught writing its own.
        path("out.wav").deleteFile();
        const auto result =
            run({input.getFullPathName().toStdString(), p("out.wav"), "--tail", "0"});
        if (c.frames == 0)
        {
            EXPECT_EQ(result.status, 2);
            // rfind with position 0 only matches at the start, so this checks that standard error
            // begins with the prefix.
            EXPECT_EQ(result.err.rfind("lumasil-render: ", 0), 0u) << result.err;
            // Exactly one newline: the refusal is a single line.
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            EXPECT_FALSE(path("out.wav").exists()) << "a failed run wrote its output";
        }
        else
        {
            ASSERT_EQ(result.status, 0) << result.err;
            const auto rendered = readWav("out.wav").samples;
            // With a tail of 0 the rendered length equals the frames read.
            ASSERT_EQ(rendered.getNumSamples(), c.frames);
            // The tone as the intact file renders it: read in the wrong format it would be noise.
            // Float samples differ from their integers' conversion in the last bits.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.frames; ++i)
                    ASSERT_NEAR(rendered.getSample(ch, i), reference.getSample(ch, i), 1e-5)
                        << "channel " << ch << " frame " << i << " is not the intact file's";
            // An empty expected message means standard error must stay empty.
            if (c.err.empty())
            {
                EXPECT_EQ(result.err, "");
            }
        }
        // find of an empty string returns 0, so cases without a message pass here and the other
        // cases must contain theirs.
        EXPECT_NE(result.err.find(c.err), std::string::npos) << "got: " << result.err;
    }
}

// Every kind of file read, intact: the samples, rate, depth and length are what the framework's own
// readers give. An AIFF whose SSND chunk comes before its COMM chunk (a legal order) is read as the
// framework reads the usual order.
TEST_F(RendererTest, IntactFilesReadAsTheFrameworkReadsThem)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    // Writes through the framework's own writer in the fixture and returns the file's bytes.
    const auto written = [&](juce::AudioFormat& format, int bits, int channels)
    {
        writeAudio(format, bits, "written", channels, 44100.0, 3000);
        const auto block = fileBytes("written");
        return std::string(static_cast<const char*>(block.getData()), block.getSize());
    };
    auto extensible = plainWav();
    toExtensible(extensible, 1);
    auto rf64 = plainWav();
    toRf64(rf64, 36 + 36 + damagedFrames * 4, damagedFrames * 4);
    auto ssndFirst = plainAiff();
    // Header, then the SSND chunk from 38 to the end, then the 26-byte COMM chunk; the length is
    // unchanged, so the FORM size still holds.
    ssndFirst = ssndFirst.substr(0, 12) + ssndFirst.substr(38) + ssndFirst.substr(12, 26);
    // v × 65536 puts the tone in the top 16 bits, and `at & 0xffff` fills the low 16 bits with
    // varying values, so the comparison also covers bits below the tone.
    const auto int32Wav = wavFile(
        1, 32,
        encodedTone(4, [](std::string& s, std::size_t at, std::int16_t v)
                    { putLittle(s, at, static_cast<std::uint32_t>(v * 65536 + (at & 0xffff))); }));
    // `framework` is the format whose reader is the reference; it is held by reference, so the
    // formats above must outlive the cases.
    const struct
    {
        const char* what;
        std::string bytes;
        juce::AudioFormat& framework;
        std::string frameworkBytes; // what the framework reads instead; empty: the same
    } cases[] = {
        {"WAV 8-bit mono", written(wav, 8, 1), wav, ""},
        {"WAV 16-bit", plainWav(), wav, ""},
        {"WAV 24-bit", written(wav, 24, 2), wav, ""},
        {"WAV 32-bit integer", int32Wav, wav, ""},
        {"WAV 32-bit float", written(wav, 32, 2), wav, ""},
        {"WAV extensible", extensible, wav, ""},
        {"RF64", rf64, wav, ""},
        {"AIFF 8-bit", written(aiff, 8, 2), aiff, ""},
        {"AIFF 16-bit mono", written(aiff, 16, 1), aiff, ""},
        {"AIFF 24-bit", written(aiff, 24, 2), aiff, ""},
        {"AIFC 'sowt'", aifcFile("sowt"), aiff, ""},
        {"AIFC 'fl32'", aifcFile("fl32"), aiff, ""},
        {"AIFC 'NONE'", aifcFile("NONE"), aiff, ""},
        {"AIFF, SSND before COMM", ssndFirst, aiff, plainAiff()},
    };
    // Each file is written to the same path and read both ways.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(path("in").replaceWithData(c.bytes.data(), c.bytes.size()));
        std::ostringstream err;
        // Intact input must open without writing anything to the error stream.
        const auto ours = openInput(p("in"), err);
        EXPECT_EQ(err.str(), "");
        const auto& reference = c.frameworkBytes.empty() ? c.bytes : c.frameworkBytes;
        // The stream refers to `reference` without copying it, which lives as long as `c`; passing
        // true lets the framework delete the stream if opening fails.
        const std::unique_ptr<juce::AudioFormatReader> theirs(c.framework.createReaderFor(
            new juce::MemoryInputStream(reference.data(), reference.size(), false), true));
        ASSERT_NE(theirs, nullptr);
        // Length and channel count are asserted, not expected, because the buffers below are sized
        // from them.
        ASSERT_EQ(ours->lengthInSamples, theirs->lengthInSamples);
        ASSERT_EQ(ours->numChannels, theirs->numChannels);
        EXPECT_EQ(ours->sampleRate, theirs->sampleRate);
        EXPECT_EQ(ours->bitsPerSample, theirs->bitsPerSample);
        EXPECT_EQ(ours->usesFloatingPointData, theirs->usesFloatingPointData);
        const int channels = static_cast<int>(ours->numChannels);
        const int frames = static_cast<int>(ours->lengthInSamples);
        juce::AudioBuffer<float> a(channels, frames), b(channels, frames);
        // In uneven pieces, from the middle too, as the renderer's blocks read.
        for (int start = 0; start < frames; start += 700)
        {
            // Pieces of 700 frames land at the same offsets in `a`: for 3000 frames the reads
            // start at 0, 700, 1400, 2100 and 2800, the last one 200 frames long.
            const int count = std::min(700, frames - start);
            ASSERT_TRUE(ours->read(&a, start, count, start, true, true));
        }
        // The framework's reader reads everything in one call, so a difference in piecewise
        // reading shows as a sample mismatch.
        ASSERT_TRUE(theirs->read(&b, 0, frames, 0, true, true));
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i))
                    << "channel " << ch << " frame " << i;
    }
}
