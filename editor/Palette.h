#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's palette. Every component takes its colours from here so the
// window reads as one piece.
namespace Palette
{
inline const juce::Colour blue{0xff6dd4ffu};
inline const juce::Colour cream{0xfff6f9e4u};
inline const juce::Colour grey{0xffa0a0a0u};
inline const juce::Colour midGrey{0xff666666u};
inline const juce::Colour blackGrey{0xff353535u};
inline const juce::Colour black{0xff141414u};
inline const juce::Colour red{0xffff3f3fu};
inline const juce::Colour cloudBurstBlue{0xff203a4cu};
inline const juce::Colour babyYellow{0xfff5e6c8u};
} // namespace Palette
