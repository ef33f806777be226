#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// 32-bit float WAV in the form strict readers expect: WAVE_FORMAT_IEEE_FLOAT with the 18-byte
// format chunk (its extension size of 0 included) and a fact chunk holding the frame count. The
// framework's own writer leaves both out, which some readers warn about.
class FloatWavWriter : public juce::AudioFormatWriter
{
public:
    // Takes ownership of the stream; writes the header at once and completes it when destroyed.
    FloatWavWriter(juce::OutputStream* stream, double sampleRate, unsigned int channels);
    ~FloatWavWriter() override;

    bool write(const int** samples, int numSamples) override;

    // Header bytes before the samples.
    static constexpr int headerSize = 12 + 8 + 18 + 8 + 4 + 8;

private:
    void writeHeader();

    juce::uint64 framesWritten = 0;
    juce::int64 headerPosition = 0;
    bool failed = false;
};
