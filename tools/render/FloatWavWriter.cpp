/*
 * Writes interleaved 32-bit IEEE float WAV data. The constructor writes a header with zero counts
 * where the stream stands, write appends frames and counts them, and the destructor seeks back and
 * rewrites the header with the final counts. The bytes writeHeader puts out must add up to
 * headerSize, which both the size limit and the RIFF size rely on.
 */
#include "tools/render/FloatWavWriter.h"

#include <limits>

namespace
{
// The WAV format tag for IEEE float samples.
constexpr juce::uint16 ieeeFloatFormat = 3;
} // namespace

FloatWavWriter::FloatWavWriter(juce::OutputStream* stream, double rate, unsigned int channels)
    : juce::AudioFormatWriter(stream, "WAV file", rate, channels, 32)
{
    usesFloatingPointData = true;
    // Remembered so that the destructor rewrites the header in place even when the stream did not
    // start at 0.
    headerPosition = output->getPosition();
    writeHeader();
}

FloatWavWriter::~FloatWavWriter()
{
    // A stream that cannot seek keeps the header with zero counts.
    if (output != nullptr && output->setPosition(headerPosition))
    {
        writeHeader();
        output->flush();
    }
}

void FloatWavWriter::writeHeader()
{
    const auto bytesPerFrame = static_cast<juce::uint64>(numChannels) * 4;
    const auto dataBytes = framesWritten * bytesPerFrame;
    output->write("RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: stereo, 1000 frames give 8000 data
    // bytes and 58 - 8 + 8000 = 8050.
    output->writeInt(static_cast<int>(static_cast<juce::uint32>(headerSize - 8 + dataBytes)));
    output->write("WAVE", 4);
    output->write("fmt ", 4);
    output->writeInt(18);
    output->writeShort(static_cast<short>(ieeeFloatFormat));
    output->writeShort(static_cast<short>(numChannels));
    output->writeInt(static_cast<int>(sampleRate));
    output->writeInt(static_cast<int>(sampleRate * static_cast<double>(bytesPerFrame)));
    output->writeShort(static_cast<short>(bytesPerFrame));
    output->writeShort(32);
    output->writeShort(0); // no extension follows
    output->write("fact", 4);
    output->writeInt(4);
    output->writeInt(static_cast<int>(static_cast<juce::uint32>(framesWritten)));
    output->write("data", 4);
    output->writeInt(static_cast<int>(static_cast<juce::uint32>(dataBytes)));
}

bool FloatWavWriter::write(const int** samples, int numSamples)
{
    // A RIFF file counts its bytes in 32 bits.
    const auto bytesPerFrame = static_cast<juce::uint64>(numChannels) * 4;
    // The most frames whose bytes still fit in 32 bits with the header: for stereo (4294967295 -
    // 58) / 8 = 536870904.
    const auto limit = (std::numeric_limits<juce::uint32>::max() - headerSize) / bytesPerFrame;
    if (failed || numSamples < 0 || framesWritten + static_cast<juce::uint64>(numSamples) > limit)
        return false;
    // With usesFloatingPointData set, each int buffer holds float bit patterns; a null channel is
    // written as silence.
    juce::HeapBlock<float> interleaved(static_cast<size_t>(numSamples) * numChannels);
    for (unsigned int ch = 0; ch < numChannels; ++ch)
    {
        const auto* channel = reinterpret_cast<const float*>(samples[ch]);
        for (int i = 0; i < numSamples; ++i)
            interleaved[static_cast<size_t>(i) * numChannels + ch] =
                channel != nullptr ? channel[i] : 0.0f;
    }
    for (size_t i = 0; i < static_cast<size_t>(numSamples) * numChannels; ++i)
        if (!output->writeFloat(interleaved[i]))
        {
            // Once a write fails, every later call refuses, and the frame count keeps only the
            // earlier blocks.
            failed = true;
            return false;
        }
    framesWritten += static_cast<juce::uint64>(numSamples);
    return true;
}
