/*
 * Opens an input file for rendering. openInput resolves the path against the working directory,
 * refuses directories, missing files and files it cannot open with a RenderError, checks the
 * header with readInputHeader, and prints each warning on err. It then hands the stream to a
 * CheckedReader. That reader takes its format, length and data offset from the checked header, not
 * from the file's own fields, and reads raw frames in blocks through a stack buffer. JUCE's
 * ReadHelper then turns them into 32-bit integers or floats.
 */
#include "tools/render/InputFile.h"

#include "tools/render/InputHeader.h"
#include "tools/render/RenderOptions.h"

#include <algorithm>

namespace
{
// Reads the samples where the checked header says they are, converted as the framework's own WAV
// and AIFF readers convert them, so that an intact file renders the same through either.
class CheckedReader : public juce::AudioFormatReader
{
public:
    // The reader takes ownership of the stream, as every AudioFormatReader does with its input.
    CheckedReader(juce::InputStream* file, const InputHeader& checked)
        : AudioFormatReader(file, checked.aiff ? "AIFF file" : "WAV file"), header(checked)
    {
        sampleRate = header.sampleRate;
        // The width in bytes gives the bit depth, e.g. 3 bytes give 24 bits.
        bitsPerSample = static_cast<unsigned int>(8 * header.bytesPerSample);
        numChannels = static_cast<unsigned int>(header.channels);
        usesFloatingPointData = header.isFloat;
        lengthInSamples = static_cast<juce::int64>(header.frames);
    }

    bool readSamples(int* const* destination, int destinationChannels, int destinationOffset,
                     juce::int64 startFrame, int frames) override
    {
        // Zeros the part of the request that lies past lengthInSamples and shortens frames to what
        // remains, so frames may now be zero.
        clearSamplesBeyondAvailableLength(destination, destinationChannels, destinationOffset,
                                          startFrame, frames, lengthInSamples);
        if (frames <= 0)
            return true;
        const int frameBytes = header.channels * header.bytesPerSample;
        // E.g. stereo 24-bit frames are 6 bytes, so frame 1000 of data starting at byte 44 is at
        // byte 6044.
        input->setPosition(header.dataStart + startFrame * frameBytes);
        // A whole number of frames of every size read: 1, 2, 3, 4, 6 and 8 bytes.
        char buffer[480 * 3 * 4];
        while (frames > 0)
        {
            // The frames one pass takes: 5760 / 6 = 960 for stereo 24-bit.
            const int count = std::min(static_cast<int>(sizeof buffer) / frameBytes, frames);
            const int wanted = count * frameBytes;
            const int got = std::max(0, input->read(buffer, wanted));
            // A short read, as at a cut-off end, is filled with zeros, so the missing frames play
            // as silence and the call still succeeds.
            std::fill(buffer + got, buffer + wanted, 0);
            if (header.bigEndian)
                convert<juce::AudioData::BigEndian>(buffer, destination, destinationChannels,
                                                    destinationOffset, count);
            else
                convert<juce::AudioData::LittleEndian>(buffer, destination, destinationChannels,
                                                       destinationOffset, count);
            destinationOffset += count;
            frames -= count;
        }
        return true;
    }

private:
    template <typename Endianness>
    void convert(const char* source, int* const* destination, int destinationChannels,
                 int destinationOffset, int count) const
    {
        using Data = juce::AudioData;
        // The helper is passed only for its type, which picks the static read to call.
        const auto read = [&](auto helper)
        {
            decltype(helper)::read(destination, destinationOffset, destinationChannels, source,
                                   header.channels, count);
        };
        switch (header.bytesPerSample)
        {
        case 1:
            // Single bytes are unsigned or signed as the header found them.
            if (header.unsignedBytes)
                read(ReadHelper<Data::Int32, Data::UInt8, Endianness>{});
            else
                read(ReadHelper<Data::Int32, Data::Int8, Endianness>{});
            break;
        case 2:
            read(ReadHelper<Data::Int32, Data::Int16, Endianness>{});
            break;
        case 3:
            read(ReadHelper<Data::Int32, Data::Int24, Endianness>{});
            break;
        // Four-byte samples: float or 32-bit integer, as the header says.
        default:
            if (header.isFloat)
                read(ReadHelper<Data::Float32, Data::Float32, Endianness>{});
            else
                read(ReadHelper<Data::Int32, Data::Int32, Endianness>{});
            break;
        }
    }

    const InputHeader header;
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> openInput(const std::string& path, std::ostream& err)
{
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(path));
    if (file.isDirectory())
        throw RenderError("cannot read input '" + path + "': it is a directory");
    if (!file.existsAsFile())
        throw RenderError("cannot read input '" + path + "': no such file");
    // A null stream means the file exists but cannot be opened, reported as a permission problem.
    std::unique_ptr<juce::InputStream> stream = file.createInputStream();
    if (stream == nullptr)
        throw RenderError("cannot read input '" + path + "': permission denied");
    const auto header = readInputHeader(*stream, path);
    for (const auto& warning : header.warnings)
        err << "lumasil-render: warning: " << warning << "\n";
    // The stream's ownership moves from the unique_ptr to the reader.
    return std::make_unique<CheckedReader>(stream.release(), header);
}
