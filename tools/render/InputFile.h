#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <ostream>
#include <string>

// Opens a WAV or AIFF file for rendering. The reader's length is what the file really holds: a
// header that claims more is warned about on err, a streamed WAV is read to its end. Throws
// RenderError naming the problem when the file cannot be read or holds nothing to render.
std::unique_ptr<juce::AudioFormatReader> openInput(const std::string& path, std::ostream& err);
