/*
 * Builds the factory bank once, on first use: the defaults preset at index 0, then every embedded
 * preset file that parses, in file order. `find` looks up a preset's index in that bank by exact
 * name, or returns -1.
 */
#include "processor/FactoryBank.h"

#include "processor/FactoryPresetFiles.h"

#include <cstdio>

namespace
{
std::vector<Preset> loadBank()
{
    std::vector<Preset> bank;
    bank.push_back(Preset::defaults(FactoryBank::defaultsName, FactoryBank::defaultsCategory));
    for (std::size_t i = 0; i < FactoryPresetFiles::count; ++i)
    {
        const auto& file = FactoryPresetFiles::files[i];
        auto parsed = PresetText::parse(std::string_view(file.text, file.size));
        // A test reads every file; a broken one never ships, but must not take the plug-in down.
        if (!parsed.preset)
        {
            std::fprintf(stderr, "Lumasil: factory preset %s: %s\n", file.name,
                         parsed.error.c_str());
            // A skipped file shifts every later preset down one index.
            continue;
        }
        bank.push_back(std::move(*parsed.preset));
    }
    return bank;
}
} // namespace

namespace FactoryBank
{
const std::vector<Preset>& presets()
{
    // A function-local static is initialised on the first call, and C++ makes that initialisation
    // thread-safe.
    static const std::vector<Preset> bank = loadBank();
    return bank;
}

int find(std::string_view name)
{
    const auto& bank = presets();
    // With duplicate names, the first match wins.
    for (std::size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name == name)
            return static_cast<int>(i);
    return -1;
}
} // namespace FactoryBank
