// lumasil-make-example: writes the dry example that the main job renders. Everything is
// synthesised here (plucked tones, a hand clap, a click), so no recording is needed and the file
// is the same on every machine.
#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/maths/Maths.h"

#include <cmath>
#include <cstdint>
#include <iostream>

namespace Maths = PatchEngine::Maths;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double lengthSeconds = 4.0;
constexpr double pi = 3.14159265358979323846;

// One plucked tone: it is placed in time and space and scaled by gain before the final 0.5.
struct Note
{
    double start;     // seconds
    double frequency; // Hz
    double pan;       // 0 left .. 1 right
    double gain;
};

// A plucked tone: a few harmonics, the higher ones dying faster.
double pluck(double t, double frequency)
{
    // A note before its start adds nothing, so every note can be summed at every frame.
    if (t < 0.0)
        return 0.0;
    double sum = 0.0;
    for (int h = 1; h <= 6; ++h)
    {
        // Harmonic h decays at 2.5 + 1.8h per second (4.3 for the first, 13.3 for the sixth), and
        // its amplitude falls as 1/h.
        const double decay = 2.5 + 1.8 * h;
        sum += Maths::sin(2.0 * pi * frequency * h * t) * Maths::exp(-decay * t) / h;
    }
    // A 2 ms linear ramp at the start; at t = 1 ms the gain is 0.5.
    const double attack = std::min(1.0, t / 0.002);
    return 0.5 * attack * sum;
}

// Deterministic noise, so the clap is identical on every run.
class Noise
{
public:
    double next()
    {
        // One step of a 64-bit linear congruential generator. Unsigned overflow wraps, as the step
        // relies on.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits divided by 2^53 give [0, 1), which is mapped to [-1, 1).
        return static_cast<double>(state >> 11) / static_cast<double>(1ULL << 53) * 2.0 - 1.0;
    }

private:
    std::uint64_t state = 0x5eed;
};
} // namespace

int main(int argc, char* argv[])
{
    // Exit code 2 covers both wrong usage and a file that cannot be written.
    if (argc != 2)
    {
        std::cerr << "usage: lumasil-make-example OUT.wav\n";
        return 2;
    }

    // Four notes one after another, then two together at 2.30 s. Pans from 0.35 to 0.65 keep every
    // note near the middle.
    const Note notes[] = {{0.10, 220.00, 0.35, 0.8}, {0.45, 277.18, 0.55, 0.7},
                          {0.80, 329.63, 0.45, 0.7}, {1.15, 440.00, 0.65, 0.6},
                          {2.30, 164.81, 0.40, 0.9}, {2.30, 246.94, 0.60, 0.6}};
    const double clapAt = 1.60;
    const double clickAt = 3.00;

    const int frames = static_cast<int>(lengthSeconds * sampleRate);
    juce::AudioBuffer<float> buffer(2, frames);
    buffer.clear();
    Noise noise;
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / sampleRate;
        double left = 0.0;
        double right = 0.0;
        for (const auto& note : notes)
        {
            const double s = note.gain * pluck(t - note.start, note.frequency);
            // Equal-power pan: the cos and sin of pan * pi/2 keep left² + right² constant, so pan
            // 0.5 gives 0.707 to each side.
            left += s * Maths::cos(note.pan * pi / 2.0);
            right += s * Maths::sin(note.pan * pi / 2.0);
        }
        // A value is drawn on every frame, even before the clap, so the clap's samples depend only
        // on the frame index.
        const double n = noise.next();
        const double tc = t - clapAt;
        if (tc >= 0.0)
        {
            // Three quick bursts, as hands do.
            const double bursts =
                Maths::exp(-400.0 * std::fmod(tc, 0.011)) * (tc < 0.033 ? 1.0 : 0.0);
            const double clap = n * (bursts * 0.5 + 0.35 * Maths::exp(-25.0 * tc));
            left += clap;
            right += clap;
        }
        const double tk = t - clickAt;
        // 1 ms of DC at 0.6, which is 48 frames at this rate.
        if (tk >= 0.0 && tk < 0.001)
        {
            left += 0.6;
            right += 0.6;
        }
        // Every source is scaled by 0.5 here, so the click alone peaks at 0.3 per channel.
        buffer.setSample(0, i, static_cast<float>(0.5 * left));
        buffer.setSample(1, i, static_cast<float>(0.5 * right));
    }

    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    file.getParentDirectory().createDirectory();
    // JUCE's FileOutputStream writes after any existing content, so an old file is deleted first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (stream->openedOk())
        writer.reset(wav.createWriterFor(stream.get(), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
    {
        std::cerr << "lumasil-make-example: cannot write '" << argv[1] << "'\n";
        return 2;
    }
    // On success the writer owns the stream and deletes it, so the unique_ptr lets go of it. On
    // failure, the unique_ptr still frees the stream.
    stream.release();
    writer->writeFromAudioSampleBuffer(buffer, 0, frames);
    return 0;
}
