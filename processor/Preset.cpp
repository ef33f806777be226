/*
 * Parses and writes preset text files. parse first checks the size, strips a byte-order mark and
 * rejects anything that is not plain UTF-8. It then reads the file line by line into a Preset that
 * starts out filled with defaults, sending each key to the name/category, version, target or
 * parameter-table branch. The first error stops parsing and names its line. write emits the
 * version, the name, the optional category, any targets that are set, and then every setting in
 * host order through formatValue, so its output parses back to the same values.
 */
#include "processor/Preset.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace
{
using Table = PatchEngine::ParameterTable;

// Linear search over the preset's settings. An index that presets do not set returns settingCount,
// which callers test as "no slot".
std::size_t slotOf(Table::Index index)
{
    for (std::size_t slot = 0; slot < Preset::settingCount; ++slot)
        if (Preset::settings[slot] == index)
            return slot;
    return Preset::settingCount;
}

// Carriage returns count as space because lines are split on '\n' only, so files with CRLF line
// ends lose their trailing '\r' here.
std::string_view trim(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Well-formed UTF-8 without control characters other than line ends and tabs: anything else is
// not a text file a person wrote.
bool isPlainText(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
        {
            if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7f)
                return false;
            ++i;
            continue;
        }
        // The lead byte fixes how many continuation bytes follow and which payload bits it keeps.
        // Bytes 0x80 to 0xc1 (stray continuations, or the lead of an overlong two-byte form) and
        // 0xf5 upwards are refused. Example: "é" is c3 a9, which gives continuation 1, codePoint
        // 0x03, then (0x03 << 6) | 0x29 = 0xe9, which is not below 0x80 and so is accepted.
        int continuation = 0;
        unsigned long codePoint = 0;
        if (c >= 0xc2 && c <= 0xdf)
        {
            continuation = 1;
            codePoint = c & 0x1f;
        }
        else if (c >= 0xe0 && c <= 0xef)
        {
            continuation = 2;
            codePoint = c & 0x0f;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            continuation = 3;
            codePoint = c & 0x07;
        }
        else
        {
            return false;
        }
        // The last continuation byte sits at i + continuation, so that index must lie inside the
        // text. A sequence cut off at the end of the file is refused.
        if (i + static_cast<std::size_t>(continuation) >= text.size())
            return false;
        for (int k = 1; k <= continuation; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and values beyond Unicode.
        const unsigned long smallest[] = {0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[continuation] || codePoint > 0x10ffff ||
            (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += static_cast<std::size_t>(continuation) + 1;
    }
    return true;
}

// std::from_chars takes no leading '+' or whitespace, so "+1" is not a number. The whole text must
// be consumed, so "1 dB" fails. Out-of-range values fail, and "inf" and "nan" parse but are then
// refused as non-finite.
std::optional<double> parseNumber(std::string_view text)
{
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, status] = std::from_chars(text.data(), end, value);
    if (status != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string lineError(int line, const std::string& what)
{
    return "line " + std::to_string(line) + ": " + what;
}

const char* const targetPrefix = "target.";
const char* const versionKey = "version";

// Member pointers let parse and write share one list of "target." suffixes. write emits the
// targets in this order.
const std::pair<const char*, std::optional<double> Preset::Targets::*> targetFields[] = {
    {"t30", &Preset::Targets::t30},
    {"edt", &Preset::Targets::edt},
    {"bass", &Preset::Targets::bass},
    {"treble", &Preset::Targets::treble},
};

// A null member pointer means the suffix is not a known target.
std::optional<double> Preset::Targets::*targetField(std::string_view key)
{
    for (const auto& [name, field] : targetFields)
        if (key == name)
            return field;
    return nullptr;
}
} // namespace

double Preset::value(Table::Index index) const
{
    const auto slot = slotOf(index);
    // A parameter that presets do not set gets its table default, not a stored value.
    return slot < settingCount ? values[slot] : Table::row(index).host.defaultValue;
}

void Preset::setValue(Table::Index index, double value)
{
    const auto slot = slotOf(index);
    // An index without a slot is ignored without any error.
    if (slot < settingCount)
        values[slot] = value;
}

Preset Preset::defaults(std::string name, std::string category)
{
    Preset preset;
    preset.name = std::move(name);
    preset.category = std::move(category);
    for (std::size_t slot = 0; slot < settingCount; ++slot)
        preset.values[slot] = Table::row(settings[slot]).host.defaultValue;
    return preset;
}

namespace PresetText
{
Parsed parse(std::string_view text)
{
    Parsed result;
    // The size is checked before anything is scanned. For example, a 65,537-byte text fails with
    // "larger than 64 KiB".
    if (text.size() > maxBytes)
    {
        result.error = "larger than " + std::to_string(maxBytes / 1024) + " KiB";
        return result;
    }
    // A byte-order mark is valid UTF-8, but if left in place it would become part of the first key
    // and that key would not match.
    if (text.substr(0, 3) == "\xef\xbb\xbf")
        text.remove_prefix(3);
    if (!isPlainText(text))
    {
        result.error = "not a text file";
        return result;
    }

    // A parameter the file leaves out keeps its default: files written before it existed.
    Preset preset = Preset::defaults({}, {});
    // Records which slots the file has set, so that duplicates are caught. Slots left false keep
    // the default value.
    std::array<bool, Preset::settingCount> given{};
    // Written by a later table: keys of parameters this build does not know are passed over.
    bool fromLaterTable = false;
    bool hasVersion = false;
    bool hasName = false;
    bool hasCategory = false;
    int lineNumber = 0;
    // lineNumber counts blank and comment lines too, so error messages match the line numbers an
    // editor shows. A final line without '\n' is consumed whole.
    while (!text.empty())
    {
        const auto end = text.find('\n');
        const auto line = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#')
            continue;

        // The split happens at the first '=', so a name or category may itself contain '='.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
        {
            result.error = lineError(lineNumber, "expected 'key = value'");
            return result;
        }
        const auto key = trim(line.substr(0, equals));
        const auto value = trim(line.substr(equals + 1));
        const std::string keyText(key);

        if (key == "name" || key == "category")
        {
            bool& seen = key == "name" ? hasName : hasCategory;
            if (seen)
            {
                result.error = lineError(lineNumber, "'" + keyText + "' given twice");
                return result;
            }
            // The limit is in bytes, not characters. A 64-byte name passes, and a 65-byte one
            // fails, even if it has fewer letters.
            if (value.empty() || value.size() > maxLabelBytes)
            {
                result.error =
                    lineError(lineNumber, "'" + keyText + "' must be 1 to " +
                                              std::to_string(maxLabelBytes) + " bytes long");
                return result;
            }
            seen = true;
            (key == "name" ? preset.name : preset.category) = std::string(value);
            continue;
        }

        // The number is parsed up front but used only by the numeric keys. Name and category have
        // already been handled as raw text.
        const auto number = parseNumber(value);
        if (key == versionKey)
        {
            if (hasVersion)
            {
                result.error = lineError(lineNumber, "'" + keyText + "' given twice");
                return result;
            }
            // The version must be a whole number of at least 1, so "2.5" or "0" fails.
            // fromLaterTable only affects lines after the version line: an unknown key that comes
            // before it is still an error.
            if (!number || *number < 1 || *number != std::floor(*number))
            {
                result.error = lineError(lineNumber, "'" + keyText + "' needs a whole number");
                return result;
            }
            hasVersion = true;
            fromLaterTable = *number > Table::version;
            continue;
        }
        // Unknown target suffixes are errors even in a file from a later table, since only
        // parameter keys are passed over.
        if (key.substr(0, std::char_traits<char>::length(targetPrefix)) == targetPrefix)
        {
            const auto field =
                targetField(key.substr(std::char_traits<char>::length(targetPrefix)));
            if (field == nullptr)
            {
                result.error = lineError(lineNumber, "unknown target '" + keyText + "'");
                return result;
            }
            if (!number || *number <= 0.0)
            {
                result.error = lineError(lineNumber, "'" + keyText + "' needs a positive number");
                return result;
            }
            if ((preset.target.*field).has_value())
            {
                result.error = lineError(lineNumber, "'" + keyText + "' given twice");
                return result;
            }
            preset.target.*field = *number;
            continue;
        }

        // Table::find returns Table::count for a key it does not know.
        const auto index = Table::find(key);
        if (index == Table::count)
        {
            if (fromLaterTable)
                continue;
            result.error = lineError(lineNumber, "unknown key '" + keyText + "'");
            return result;
        }
        const auto& row = Table::row(index);
        // Keys that exist but are not set by presets, such as levels, are refused rather than
        // ignored.
        if (!row.setByPresets())
        {
            result.error = lineError(lineNumber, "'" + keyText + "' is not part of a sound: " +
                                                     "presets leave it where it is");
            return result;
        }
        // The duplicate check runs before the value is checked, so a second line with a bad value
        // still reports "given twice".
        const auto slot = slotOf(static_cast<Table::Index>(index));
        if (given[slot])
        {
            result.error = lineError(lineNumber, "'" + keyText + "' given twice");
            return result;
        }
        if (!number)
        {
            result.error = lineError(lineNumber, "'" + keyText + "' needs a number");
            return result;
        }
        // The range is inclusive at both ends. A switch must be exactly 0 or 1, so "0.5" fails
        // even when it lies between the row's min 0 and max 1.
        if (*number < row.min || *number > row.max ||
            (row.isSwitch() && *number != 0.0 && *number != 1.0))
        {
            result.error =
                lineError(lineNumber, "'" + keyText + "' = " + std::string(value) + " is outside " +
                                          formatValue(row.min) + " to " + formatValue(row.max));
            return result;
        }
        given[slot] = true;
        preset.values[slot] = *number;
    }

    // Only the name is required. Without a category line the category stays empty, and write then
    // leaves it out.
    if (!hasName)
    {
        result.error = "no 'name'";
        return result;
    }
    result.preset = std::move(preset);
    return result;
}

std::string formatValue(double value)
{
    char buffer[32];
    // Narrowing to float first gives the shortest text for the host's precision. For example, 0.3f
    // widened to double is 0.30000001192092896, which prints as "0.3" rather than all of its
    // digits.
    const auto [end, status] =
        std::to_chars(buffer, buffer + sizeof(buffer), static_cast<float>(value));
    if (status != std::errc())
        return "0";
    return std::string(buffer, end);
}

// Every setting is written, including those at their default, so the file does not depend on
// defaults that could change.
std::string write(const Preset& preset)
{
    std::string text = "# Lumasil preset\n";
    text += std::string(versionKey) + " = " + std::to_string(Table::version) + "\n";
    text += "name = " + preset.name + "\n";
    if (!preset.category.empty())
        text += "category = " + preset.category + "\n";
    for (const auto& [key, field] : targetFields)
        if ((preset.target.*field).has_value())
            text += std::string(targetPrefix) + key + " = " + formatValue(*(preset.target.*field)) +
                    "\n";
    for (std::size_t slot = 0; slot < Preset::settingCount; ++slot)
        text += std::string(Table::row(Preset::settings[slot]).id) + " = " +
                formatValue(preset.values[slot]) + "\n";
    return text;
}
} // namespace PresetText
