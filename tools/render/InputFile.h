#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <ostream>
#include <string>

// Opens a WAV or AIFF file for rendering. Its header is checked first (readInputHeader): what it
// ignored or left unread is warned about on err, one line each. The reader's length is what the
// file really holds of what the header claims; a streamed WAV is read to its end. Throws
// RenderError naming the cause when the file cannot be read or holds nothing to render.
std::unique_ptr<juce::AudioFormatReader> openInput(const std::string& path, std::ostream& err);
