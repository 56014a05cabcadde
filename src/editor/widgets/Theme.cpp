/*
 * Finds the monospaced face the editor draws with, working it out on the first call and returning
 * the same string afterwards.
 */
#include "editor/widgets/Theme.h"

namespace mw
{
namespace theme
{
const juce::String& monospacedFaceName()
{
    static const juce::String name = [] {
        const auto present = juce::Font::findAllTypefaceNames();
        // The names are tried in this order and matched ignoring case.
        for (const char* preferred : {"Courier New", "Liberation Mono", "Cousine", "Nimbus Mono PS",
                                      "FreeMono", "DejaVu Sans Mono", "Noto Sans Mono"})
            if (present.contains(preferred, true))
                return juce::String(preferred);
        return juce::Font::getDefaultMonospacedFontName();
    }();
    return name;
}
} // namespace theme
} // namespace mw
