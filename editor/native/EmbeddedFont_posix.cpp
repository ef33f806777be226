#include "editor/EmbeddedFont.h"

#include <BinaryData.h>

// FreeType scales the outlines by the font's own ascent and descent, as the editor was drawn.
juce::Typeface::Ptr EmbeddedFont::typeface()
{
    return juce::Typeface::createSystemTypefaceFor(BinaryData::LeagueSpartanMedium_otf,
                                                   BinaryData::LeagueSpartanMedium_otfSize);
}
