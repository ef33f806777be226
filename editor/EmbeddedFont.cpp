/*
 * Reads the vertical metrics of an OpenType or TrueType file held in memory. The table directory
 * is walked once to find the head, hhea and OS/2 tables, and each table is checked to lie inside
 * the buffer. Fixed big-endian fields are then read from those tables.
 */
#include "editor/EmbeddedFont.h"

#include <cstdint>
#include <cstring>

namespace
{
// Big-endian fields of the font's tables, read within bounds.
struct Reader
{
    const std::uint8_t* data;
    std::size_t size;

    // Written as length <= size - at so that at + length is never computed and cannot overflow.
    bool has(std::size_t at, std::size_t length) const { return at <= size && length <= size - at; }
    std::uint32_t u16(std::size_t at) const
    {
        return static_cast<std::uint32_t>(data[at] << 8 | data[at + 1]);
    }
    std::uint32_t u32(std::size_t at) const { return u16(at) << 16 | u16(at + 2); }
    // Reinterprets the 16-bit pattern as signed, so a stored 0xFFFF reads as -1.
    int s16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
};
} // namespace

namespace EmbeddedFont
{
std::optional<Metrics> readMetrics(const void* data, std::size_t size)
{
    const Reader font{static_cast<const std::uint8_t*>(data), size};
    if (data == nullptr || !font.has(0, 12))
        return std::nullopt;
    const std::size_t tables = font.u16(4);
    // Zero marks a table that has not been found.
    std::size_t head = 0, hhea = 0, os2 = 0;
    for (std::size_t i = 0; i < tables; ++i)
    {
        const std::size_t record = 12 + 16 * i;
        if (!font.has(record, 16))
            return std::nullopt;
        const std::size_t offset = font.u32(record + 8), length = font.u32(record + 12);
        if (!font.has(offset, length))
            return std::nullopt;
        const auto tag = reinterpret_cast<const char*>(font.data + record);
        // Each minimum length covers the last field read from that table, for example OS/2
        // winDescent at offset 76 needs 78 bytes, so the reads below need no further bounds
        // checks.
        if (std::memcmp(tag, "head", 4) == 0 && length >= 54)
            head = offset;
        else if (std::memcmp(tag, "hhea", 4) == 0 && length >= 36)
            hhea = offset;
        else if (std::memcmp(tag, "OS/2", 4) == 0 && length >= 78)
            os2 = offset;
    }
    if (head == 0 || hhea == 0 || os2 == 0)
        return std::nullopt;
    Metrics m;
    m.unitsPerEm = static_cast<int>(font.u16(head + 18));
    m.ascender = font.s16(hhea + 4);
    m.descender = font.s16(hhea + 6);
    m.winAscent = static_cast<int>(font.u16(os2 + 74));
    m.winDescent = static_cast<int>(font.u16(os2 + 76));
    return m;
}
} // namespace EmbeddedFont
