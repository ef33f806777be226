#include "editor/EmbeddedFont.h"

#include <BinaryData.h>

namespace
{
// The face as GDI loads it, with each glyph's outline and advance rescaled from GDI's unit (the
// Windows ascent plus descent) to the one FreeType uses (the 'hhea' ascent minus descender), and
// the ascent taken from 'hhea' too: letters of one height are then the same size, on the same
// baseline, as on Linux. Glyphs are taken from GDI as they are first drawn.
class RescaledTypeface : public juce::CustomTypeface
{
public:
    RescaledTypeface(juce::Typeface::Ptr gdiFace, const EmbeddedFont::Metrics& m)
        : gdi(std::move(gdiFace)), scale(static_cast<float>(m.winAscent + m.winDescent) /
                                         static_cast<float>(m.ascender - m.descender))
    {
        setCharacteristics(
            gdi->getName(), gdi->getStyle(),
            static_cast<float>(m.ascender) / static_cast<float>(m.ascender - m.descender), L' ');
    }

protected:
    bool loadGlyphIfPossible(juce::juce_wchar character) override
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        gdi->getGlyphPositions(juce::String::charToString(character), glyphs, offsets);
        // A character the face lacks comes back as glyph 0xffff.
        if (glyphs.isEmpty() || glyphs[0] < 0 || glyphs[0] == 0xffff || offsets.size() < 2)
            return false;
        juce::Path outline;
        gdi->getOutlineForGlyph(glyphs[0], outline);
        outline.applyTransform(juce::AffineTransform::scale(scale));
        addGlyph(character, outline, offsets[1] * scale);
        return true;
    }

private:
    juce::Typeface::Ptr gdi;
    float scale;
};
} // namespace

juce::Typeface::Ptr EmbeddedFont::typeface()
{
    auto gdi = juce::Typeface::createSystemTypefaceFor(BinaryData::LeagueSpartanMedium_otf,
                                                       BinaryData::LeagueSpartanMedium_otfSize);
    const auto metrics =
        readMetrics(BinaryData::LeagueSpartanMedium_otf,
                    static_cast<std::size_t>(BinaryData::LeagueSpartanMedium_otfSize));
    if (gdi == nullptr || !metrics || metrics->ascender <= metrics->descender ||
        metrics->winAscent + metrics->winDescent <= 0)
        return gdi;
    return new RescaledTypeface(gdi, *metrics);
}
