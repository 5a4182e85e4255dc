// The plain row loops. They define what every row codec does, run where no
// faster codec does, and finish the pixels a faster codec's last whole step
// leaves over.
#pragma once

#include "pixel_rows.h"

void decode_24_plain(const std::uint8_t* from, std::uint8_t* to, std::size_t count);
void decode_32_plain(const std::uint8_t* from, std::uint8_t* to, std::size_t count);
void encode_24_plain(const std::uint8_t* from, std::uint8_t* to, std::size_t count);

// Swapping the first and third byte of each pixel goes both ways.
inline constexpr RowConverter encode_32_plain = decode_32_plain;
