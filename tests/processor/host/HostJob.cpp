// One job for a host, done the same way on every platform so that the outputs can be compared
// byte for byte: loads the VST3 through the framework's hosting, plays a fixed input while it
// automates parameters and chooses a program, saves its state, goes on playing, then restores the
// state into a second instance that plays the same input. Writes both renders (32-bit floats,
// little-endian) and the saved state to the output file, and prints the file's FNV-1a hash.
//
//   lumasil-host-job <VST3: the bundle, or on Windows the library inside it> <output file>
//   lumasil-host-job --installed <output file>   takes Lumasil from the folders hosts search
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksBeforeSave = 300;
constexpr int blocksAfterSave = 200;

// Plucked tones and clicks, the same on every platform: built from integer arithmetic and the
// basic operations only, so that no maths library takes part.
float input(int channel, std::int64_t frame)
{
    const auto period = channel == 0 ? 109 : 83;
    const auto inNote = frame % 12000;
    const float decay = 1.0f - static_cast<float>(inNote) / 12000.0f;
    const float saw = static_cast<float>(frame % period) / static_cast<float>(period) - 0.5f;
    const float click = frame % 20000 == 7 ? 0.9f : 0.0f;
    return 0.4f * saw * decay * decay + click;
}

juce::AudioProcessorParameter* parameter(juce::AudioPluginInstance& plugin, const char* name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName(100) == name)
            return p;
    std::fprintf(stderr, "lumasil-host-job: the plug-in has no parameter '%s'\n", name);
    std::exit(1);
}

// The host's automation: at these blocks, these parameters move to these values (0 to 1).
struct Move
{
    int block;
    const char* name;
    float value;
};
const Move moves[] = {
    {0, "Dry/wet mix", 0.7f},       {0, "Size", 0.6f},          {40, "Decay", 0.8f},
    {80, "Pre-delay", 0.1f},        {120, "Damping", 0.35f},    {160, "High-cut frequency", 0.4f},
    {220, "Modulation rate", 0.5f}, {260, "Dry/wet mix", 0.5f}, {320, "Size", 0.3f},
    {380, "Early shape", 0.9f},     {420, "Decay", 0.95f},
};
constexpr int programAtBlock = 100;
constexpr int program = 12;

class Output
{
public:
    explicit Output(const juce::File& file) : stream(file)
    {
        if (!stream.openedOk() || !stream.setPosition(0) || !stream.truncate().wasOk())
        {
            std::fprintf(stderr, "lumasil-host-job: cannot write %s\n",
                         file.getFullPathName().toRawUTF8());
            std::exit(1);
        }
    }

    void write(const void* data, std::size_t size)
    {
        stream.write(data, size);
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<const std::uint8_t*>(data)[i]) * 0x100000001b3ull;
        bytes += size;
    }

    void samples(const juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                const float s = buffer.getSample(ch, i);
                std::uint32_t bits;
                std::memcpy(&bits, &s, sizeof bits);
                const std::uint8_t le[] = {std::uint8_t(bits), std::uint8_t(bits >> 8),
                                           std::uint8_t(bits >> 16), std::uint8_t(bits >> 24)};
                write(le, sizeof le);
            }
    }

    juce::FileOutputStream stream;
    std::uint64_t hash = 0xcbf29ce484222325ull;
    std::size_t bytes = 0;
};

void play(juce::AudioPluginInstance& plugin, int firstBlock, int blocks, Output& out)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int b = firstBlock; b < firstBlock + blocks; ++b)
    {
        for (const auto& move : moves)
            if (move.block == b)
                parameter(plugin, move.name)->setValueNotifyingHost(move.value);
        if (b == programAtBlock)
            plugin.setCurrentProgram(program);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(ch, i, input(ch, std::int64_t(b) * blockSize + i));
        plugin.processBlock(buffer, midi);
        out.samples(buffer);
    }
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: lumasil-host-job <VST3> <output file>\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioPluginFormatManager formats;
    formats.addFormat(new juce::VST3PluginFormat());

    auto& vst3 = *formats.getFormat(0);
    juce::OwnedArray<juce::PluginDescription> found;
    auto where = juce::String::fromUTF8(argv[1]);
    if (where == "--installed")
    {
        // As a host finds it after an install: among the plug-ins of the standard folders.
        for (const auto& file :
             vst3.searchPathsForPlugins(vst3.getDefaultLocationsToSearch(), true))
            if (file.endsWithIgnoreCase("Lumasil.vst3"))
                where = file;
        // This framework's Windows hosting opens the library inside a bundle, not the bundle.
        if (const juce::File bundle(where); bundle.isDirectory())
            where = bundle.getChildFile("Contents/x86_64-win/Lumasil.vst3").getFullPathName();
        std::printf("found %s\n", where.toRawUTF8());
    }
    vst3.findAllTypesForFile(found, where);
    if (found.isEmpty())
    {
        std::fprintf(stderr, "lumasil-host-job: no VST3 plug-in in %s\n", where.toRawUTF8());
        return 1;
    }
    const auto load = [&]
    {
        juce::String error;
        auto plugin = formats.createPluginInstance(*found[0], sampleRate, blockSize, error);
        if (plugin == nullptr)
        {
            std::fprintf(stderr, "lumasil-host-job: loading failed: %s\n", error.toRawUTF8());
            std::exit(1);
        }
        plugin->setPlayConfigDetails(2, 2, sampleRate, blockSize);
        plugin->prepareToPlay(sampleRate, blockSize);
        return plugin;
    };

    Output out{juce::File(juce::String::fromUTF8(argv[2]))};
    auto first = load();
    play(*first, 0, blocksBeforeSave, out);
    juce::MemoryBlock state;
    first->getStateInformation(state);
    play(*first, blocksBeforeSave, blocksAfterSave, out);
    first->releaseResources();

    auto second = load();
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    play(*second, blocksBeforeSave, blocksAfterSave, out);
    second->releaseResources();
    out.write(state.getData(), state.getSize());
    out.stream.flush();

    std::printf("%016llx %zu bytes\n", static_cast<unsigned long long>(out.hash), out.bytes);
    return 0;
}
