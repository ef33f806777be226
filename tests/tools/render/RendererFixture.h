/*
 * A test fixture that runs the renderer in-process, as its command line would, with the output and
 * error streams captured as strings. SetUp makes a fresh temporary folder and fills it with
 * inputs: stereo, mono, dual-mono and three-channel WAV files of a decaying tone, plus a text file
 * under a .wav name. TearDown deletes the folder. Tests build arguments with p, which gives a full
 * path inside the folder, call run, and check the results with path, readWav or fileBytes.
 */
#pragma once

#include "tests/processor/ProcessorTestSupport.h"
#include "tools/render/Renderer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <juce_core/juce_core.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The renderer run as its command line runs it, on files in a fresh folder holding a few inputs.
class RendererTest : public ProcessorFixture
{
protected:
    struct RunResult
    {
        int status;
        std::string out;
        std::string err;
    };

    struct Audio
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 0.0;
        unsigned int bits = 0;
        bool isFloat = false;
    };

    void SetUp() override
    {
        // createTempFile only picks an unused name, and createDirectory turns it into a folder; if
        // that fails, the test body is skipped before any input is written.
        dir = juce::File::createTempFile("lumasil-render-test");
        ASSERT_TRUE(dir.createDirectory().wasOk());
        // The stereo and mono files last 0.1 s each (4800 frames at 48000, 4410 at 44100);
        // three.wav lasts 0.01 s.
        writeWav("stereo.wav", 2, 48000.0, 4800);
        writeWav("mono.wav", 1, 44100.0, 4410);
        writeWav("dual-mono.wav", 2, 44100.0, 4410, true);
        writeWav("three.wav", 3, 48000.0, 480);
        path("notaudio.wav").replaceWithText("this is not a RIFF file\n");
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File path(const std::string& name) const { return dir.getChildFile(name); }
    std::string p(const std::string& name) const
    {
        return path(name).getFullPathName().toStdString();
    }

    // A plucked tone; dual-mono repeats the mono file's channel on both sides.
    void writeWav(const std::string& name, int channels, double rate, int frames,
                  bool dualMono = false)
    {
        juce::WavAudioFormat wav;
        writeAudio(wav, 32, name, channels, rate, frames, dualMono);
    }

    void writeAudio(juce::AudioFormat& format, int bits, const std::string& name, int channels,
                    double rate, int frames, bool dualMono = false)
    {
        juce::AudioBuffer<float> buffer(channels, frames);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < frames; ++i)
            {
                const double t = i / rate;
                // Channel ch gets 330·(ch+1) Hz, so the three-channel file has 330, 660 and 990
                // Hz; dual-mono gives every channel 330 Hz, so its channels are identical. Under
                // exp(-20t) the level at 0.1 s is 0.4·e^-2 ≈ 0.054.
                const double f = dualMono ? 330.0 : 330.0 * (1 + ch);
                buffer.setSample(
                    ch, i,
                    static_cast<float>(0.4 * std::sin(2 * M_PI * f * t) * std::exp(-20 * t)));
            }
        auto file = path(name);
        // JUCE's FileOutputStream appends to an existing file, so the old file is deleted first or
        // the new WAV would land after its bytes.
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
            stream.get(), rate, static_cast<unsigned>(channels), bits, {}, 0));
        ASSERT_NE(writer, nullptr);
        // The writer owns the stream only once it has been created, so ownership is released after
        // the null check; on failure the unique_ptr still deletes the stream.
        stream.release();
        writer->writeFromAudioSampleBuffer(buffer, 0, frames);
    }

    Audio readWav(const std::string& name) const
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(path(name)));
        Audio audio;
        // An unreadable file gives an empty Audio with no channels and rate 0, so the test's
        // checks fail rather than crash.
        if (reader == nullptr)
            return audio;
        audio.samples.setSize(static_cast<int>(reader->numChannels),
                              static_cast<int>(reader->lengthInSamples));
        reader->read(&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true);
        audio.sampleRate = reader->sampleRate;
        audio.bits = reader->bitsPerSample;
        audio.isFloat = reader->usesFloatingPointData;
        return audio;
    }

    RunResult run(std::vector<std::string> args)
    {
        std::ostringstream out, err;
        // The status is the renderer's exit code: the tests expect 0 on success and 2 for rejected
        // arguments.
        const int status = runRenderer(args, out, err);
        return {status, out.str(), err.str()};
    }

    juce::MemoryBlock fileBytes(const std::string& name) const
    {
        juce::MemoryBlock block;
        path(name).loadFileAsData(block);
        return block;
    }

    juce::File dir;
};
