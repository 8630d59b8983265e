/*
 * Paints opaque colours into a picture of four bytes per pixel. The shapes all end in put, which
 * drops points outside the picture; outline, line, scanlines and text get there through fill,
 * while ring calls put itself. Nothing is blended with what lies below, so the order of the calls
 * decides what stays visible, and a caller who wants a softer colour works it out first with mix.
 * Text is looked up character by character in a font table and painted as small filled squares.
 */
#include "card_canvas.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace bs::cards {

namespace {

// Rows run from top to bottom and text reads columns 0 to 4 of each, so a new glyph needs five
// characters in all seven rows.
struct Glyph {
  char c;
  std::array<std::string_view, 7> rows;  // '#' is set
};

// A plain 5 x 7 font of our own, drawn for the cards.
constexpr Glyph kFont[] = {
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'_', {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
    {'\'', {"..#..", "..#..", ".#...", ".....", ".....", ".....", "....."}},
    {'&', {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
};

// Folds a to z onto the capitals, then searches the table from the front. The reference stays
// valid because the table has static lifetime.
const Glyph& glyph(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : kFont) {
    if (g.c == c) return g;
  }
  // The recursion ends after one step because the table holds '?'; without that glyph it would
  // never end.
  return glyph('?');
}

}  // namespace

// Weighs each of the three channels on its own and drops the fraction. An amount of 0 gives the
// base exactly and 256 the top exactly; a channel of 6 mixed with 255 at 48 gives (6 * 208 + 255 *
// 48) >> 8 = 52.
Colour mix(Colour base, Colour top, std::uint32_t amount) {
  Colour out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::uint32_t b = (base >> shift) & 0xFF;
    const std::uint32_t t = (top >> shift) & 0xFF;
    out |= ((b * (256 - amount) + t * amount) >> 8) << shift;
  }
  return out;
}

CardCanvas::CardCanvas(std::uint32_t width, std::uint32_t height, Colour background) {
  image_.width = width;
  image_.height = height;
  image_.pixels.resize(std::size_t{width} * height * 4);
  // The resize leaves zero bytes, so this fill is also what sets every alpha byte to 255.
  fill(0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), background);
}

void CardCanvas::put(std::int32_t x, std::int32_t y, Colour colour) {
  if (x < 0 || y < 0 || x >= static_cast<std::int32_t>(image_.width) || y >= static_cast<std::int32_t>(image_.height)) {
    return;
  }
  // Pixels lie row by row from the top, as red, green, blue, alpha. The index is computed in
  // std::size_t, not in the 32-bit type of the coordinates.
  std::uint8_t* p = &image_.pixels[(std::size_t(y) * image_.width + std::size_t(x)) * 4];
  p[0] = static_cast<std::uint8_t>(colour >> 16);
  p[1] = static_cast<std::uint8_t>(colour >> 8);
  p[2] = static_cast<std::uint8_t>(colour);
  p[3] = 255;
}

// Right and bottom are exclusive: 2 to 5 paints columns 2, 3 and 4. Clipping the edges first keeps
// the loops inside the picture, and a rectangle with equal or swapped edges paints nothing.
void CardCanvas::fill(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, Colour colour) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, static_cast<std::int32_t>(image_.width));
  bottom = std::min(bottom, static_cast<std::int32_t>(image_.height));
  for (std::int32_t y = top; y < bottom; ++y) {
    for (std::int32_t x = left; x < right; ++x) put(x, y, colour);
  }
}

// The four bars lie inside the rectangle, so a greater thickness does not enlarge it. They overlap
// at the corners, which does not show because the colour is opaque.
void CardCanvas::outline(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                         std::int32_t thickness, Colour colour) {
  fill(left, top, right, top + thickness, colour);
  fill(left, bottom - thickness, right, bottom, colour);
  fill(left, top, left + thickness, bottom, colour);
  fill(right - thickness, top, right, bottom, colour);
}

// Both end points are painted. The square of each point extends right and down from it, so a thick
// line is not centred on the given coordinates.
void CardCanvas::line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t thickness,
                      Colour colour) {
  // Bresenham, each point a square of the thickness.
  const std::int32_t dx = std::abs(x1 - x0);
  // Kept negative so that one error term serves both axes. From (0,0) to (2,1), dx is 2, dy is -1
  // and error starts at 1; the first step moves x and y, the second only x, which paints (0,0),
  // (1,1) and (2,1).
  const std::int32_t dy = -std::abs(y1 - y0);
  const std::int32_t sx = x0 < x1 ? 1 : -1;
  const std::int32_t sy = y0 < y1 ? 1 : -1;
  std::int32_t error = dx + dy;
  for (;;) {
    fill(x0, y0, x0 + thickness, y0 + thickness, colour);
    if (x0 == x1 && y0 == y1) return;
    // Both tests below need the error from before either step; computing it again between them
    // would spoil the diagonal steps.
    const std::int32_t e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

// Compares squared distances, so no root is needed. Both radii are inclusive, and an inner radius
// of 0 gives a filled disc.
void CardCanvas::ring(std::int32_t cx, std::int32_t cy, std::int32_t inner, std::int32_t outer, Colour colour) {
  const std::int64_t inner2 = std::int64_t{inner} * inner;
  const std::int64_t outer2 = std::int64_t{outer} * outer;
  for (std::int32_t y = cy - outer; y <= cy + outer; ++y) {
    for (std::int32_t x = cx - outer; x <= cx + outer; ++x) {
      const std::int64_t d2 = std::int64_t{x - cx} * (x - cx) + std::int64_t{y - cy} * (y - cy);
      if (d2 >= inner2 && d2 <= outer2) put(x, y, colour);
    }
  }
}

// The step must be above zero, or the loop never reaches the bottom.
void CardCanvas::scanlines(std::int32_t first, std::int32_t step, Colour colour) {
  for (std::int32_t y = first; y < static_cast<std::int32_t>(image_.height); y += step) {
    fill(0, y, static_cast<std::int32_t>(image_.width), y + 1, colour);
  }
}

// There is no wrapping: x moves on by 6 font pixels per character, five for the glyph and one left
// empty. Unset font pixels are not painted, so the ground shows through. The loop goes byte by
// byte, so a character of several UTF-8 bytes gives one "?" for each.
void CardCanvas::text(std::int32_t x, std::int32_t y, std::string_view text, std::int32_t scale, Colour colour) {
  for (char c : text) {
    const Glyph& g = glyph(c);
    for (std::int32_t row = 0; row < 7; ++row) {
      for (std::int32_t column = 0; column < 5; ++column) {
        if (g.rows[row][column] != '#') continue;
        fill(x + column * scale, y + row * scale, x + (column + 1) * scale, y + (row + 1) * scale, colour);
      }
    }
    x += 6 * scale;
  }
}

// Two characters at scale 2 give (2 * 6 - 1) * 2 = 22 pixels. Without the early return an empty
// text would get a negative width.
std::int32_t text_width(std::string_view text, std::int32_t scale) {
  if (text.empty()) return 0;
  return (static_cast<std::int32_t>(text.size()) * 6 - 1) * scale;
}

}  // namespace bs::cards
