#pragma once
// The five PNG row filters, both ways: undoing them when reading, choosing and applying one per
// row when writing. `bpp` is the number of bytes of one whole pixel, at least 1 (low bit
// depths count as 1); `prior` is the previous row of the same pass, unfiltered, or all zero.

#include <cstddef>
#include <cstdint>
#include <span>

namespace bs::png {

enum class RowFilter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Undoes the filter of one row in place. Returns false for a filter byte above 4.
bool unfilter_row(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t length,
                  unsigned bpp);

// Writes the filtered row `raw` to `out` (length + 1 bytes: the filter byte, then the data),
// using the filter that gives the smallest sum of the filtered bytes read as signed values; a
// cheap and widely used guess at what deflate compresses best. `scratch` needs 4 × length bytes.
void filter_row_adaptive(const std::uint8_t* raw, const std::uint8_t* prior, std::size_t length, unsigned bpp,
                         std::uint8_t* out, std::uint8_t* scratch);

}  // namespace bs::png
