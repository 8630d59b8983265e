#pragma once
// What each preview card says and how it is laid out. A card is plainly a card, not a render of
// a model: a console-style panel in the window's palette that names the item in the pixel font,
// in the words the window uses for it, in the colour of the item's group. Skins and finishes
// also show swatches of their colours.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bild/rgba_image.h"
#include "card_canvas.h"

namespace bs::cards {

struct CardText {
  std::string group;              // the header: "PISTOL", "HIGH DETAIL RIFLE: FINISH", ...
  std::string label;              // the item, large: "HIGH DETAIL"
  std::vector<std::string> lines;  // further lines below it: the suit and view, the variant
  Colour colour = 0;              // the group's colour
  std::vector<Colour> swatches;   // the colours of a skin or finish
  std::uint32_t width = 640;
  std::uint32_t height = 480;
};

// The card of a PNG preview name; nothing for a name the cards do not know.
std::optional<CardText> describe_card(std::string_view name);

// The card as a picture; the colour version adds a bar of the group's colour along the bottom.
RgbaImage draw_card(const CardText& card, bool colour_version);

// The header band (wide and low, dark on the left where the window writes its texts) and the
// emblem (a ring around a spindle).
RgbaImage draw_header_band();
RgbaImage draw_emblem();

}  // namespace bs::cards
