#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

// The editor's embedded typeface (League Spartan Medium), drawn at the same size on every
// platform. A font's height in the framework is its ascent plus its descent; FreeType (Linux)
// takes those from the font's 'hhea' table, GDI (Windows) from its 'OS/2' Windows metrics, which
// in this face span 62 % more, so the same height drew its letters that much smaller there.
namespace EmbeddedFont
{
// A new typeface of the embedded face.
juce::Typeface::Ptr typeface();

// The vertical metrics an OpenType or TrueType font gives, in font units.
struct Metrics
{
    int unitsPerEm = 0;
    int ascender = 0, descender = 0;   // 'hhea'; the descender is negative
    int winAscent = 0, winDescent = 0; // 'OS/2'; both positive
};

// The metrics of a font file in memory; nothing when its tables are missing or cut short.
std::optional<Metrics> readMetrics(const void* data, std::size_t size);
} // namespace EmbeddedFont
