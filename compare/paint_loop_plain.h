// The plain paint loop. It defines what every implementation does, runs
// where no faster one does, and finishes the pixels a faster one's last
// whole step leaves over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

void paint_cells_plain(std::uint8_t* slots, std::size_t count, const std::uint8_t* verdicts);

// The verdict, 0 or 255, widened to a mask over the red, green and blue
// slots of the pixel at slots: painting white is one OR, with no branch.
inline void paint_pixel_by_verdict(std::uint8_t* slots, std::uint8_t verdict) {
    const std::uint8_t white_bytes[4] = {255, 255, 255, 0};
    std::uint32_t white = 0;
    std::memcpy(&white, white_bytes, sizeof white);
    const std::uint32_t mask = white & (0u - (std::uint32_t{verdict} >> 7));
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, slots, sizeof pixel);
    pixel |= mask;
    std::memcpy(slots, &pixel, sizeof pixel);
}
