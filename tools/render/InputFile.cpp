#include "tools/render/InputFile.h"

#include "tools/render/RenderOptions.h"

std::unique_ptr<juce::AudioFormatReader> openInput(const std::string& path, std::ostream&)
{
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(path));
    if (file.isDirectory())
        throw RenderError("cannot read input '" + path + "': it is a directory");
    if (!file.existsAsFile())
        throw RenderError("cannot read input '" + path + "': no such file");
    auto stream = file.createInputStream();
    if (stream == nullptr)
        throw RenderError("cannot read input '" + path + "': permission denied");
    // WAV and AIFF only, whichever other formats the framework happens to be built with.
    juce::AudioFormatManager formats;
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
    std::unique_ptr<juce::AudioFormatReader> reader(
        formats.createReaderFor(std::unique_ptr<juce::InputStream>(std::move(stream))));
    if (reader == nullptr)
        throw RenderError("unsupported format: '" + path + "' is not a readable WAV or AIFF file");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw RenderError("unsupported format: '" + path + "' has " +
                          std::to_string(reader->numChannels) + " channels; mono or stereo only");
    if (!(reader->sampleRate >= 1000.0 && reader->sampleRate <= 1536000.0))
        throw RenderError("unsupported format: '" + path + "' has a sample rate of " +
                          juce::String(reader->sampleRate, 0).toStdString() + " Hz");
    return reader;
}
