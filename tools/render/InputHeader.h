#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

// What an input file's header says of its audio once the header has been checked against itself
// and against the size of the file: how the samples are stored, where they start and how many
// frames are rendered.
struct InputHeader
{
    bool aiff = false;
    int channels = 0;       // 1 or 2
    int bytesPerSample = 0; // 1 to 4
    bool isFloat = false;   // 32-bit IEEE float
    bool bigEndian = false;
    bool unsignedBytes = false; // 8-bit WAV samples are unsigned, AIFF's are signed
    double sampleRate = 0.0;
    juce::int64 dataStart = 0;
    std::uint64_t frames = 0; // at least 1
    // What was ignored or left unread, one line each without the program's name.
    std::vector<std::string> warnings;
};

// Reads and checks the header of `in`, a WAV (PCM, float or extensible), RF64, AIFF or AIFC file
// named `name` in messages. Throws RenderError naming the cause when the header contradicts itself
// and no reading of it is clearly right, when it describes audio the renderer cannot read, or when
// the file holds no audio.
InputHeader readInputHeader(juce::InputStream& in, const std::string& name);
