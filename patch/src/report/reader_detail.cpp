#include "report/reader_detail.h"

#include <fmt/args.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <vector>

namespace bs {
namespace {

// A form of the readers' texts: its pieces of fixed text and, between them, the values it carries.
// In `reader`, "{}" stands for a value taken as it is (a name, a number), "{t}" for a text that
// is made English where the table knows it, "{T}" for one the table must know (else the form does
// not apply), and "{q}" for a quoted text of a debugging form, unescaped and then made English.
// In `english` the values stand as {0}, {1}, ... in their order.
struct Form {
  std::string_view reader;
  std::string_view english;
};

// The more particular forms stand before the general ones: the first that applies is taken.
constexpr auto kForms = std::to_array<Form>({
    // How a failed read and its wrappers are shown (their display and their debugging forms).
    {"Ende { offset: {}, brauche: {}, habe: {} }",
     "the data ends too early: at offset {0}, {1} byte(s) were needed and {2} remained"},
    {"Daten enden vorzeitig bei Offset {} (brauche {}, habe {})",
     "the data ends too early: at offset {0}, {1} byte(s) were needed and {2} remained"},
    {"Lese({t})", "{0}"},
    {"Unplausibel(\"{q}\")", "{0}"},
    {"Unplausibler Wert: {t}", "{0}"},
    {"KeinPaket(\"{q}\")", "{0}"},
    {"Kein Unreal-Paket: {t}", "{0}"},
    {"Format(\"{q}\")", "{0}"},
    {"Formatabweichung: {t}", "{0}"},
    // Packages and their property lists.
    {"Signatur 0x{}, erwartet 0x{}", "it begins with 0x{0}, where an Unreal package begins with 0x{1}"},
    {"Namenslaenge {}", "a name length of {0} is out of range"},
    {"Name ohne Nullterminator (0x{})", "a name ends in the byte 0x{0} instead of a zero byte"},
    {"{}: {} B angekuendigt, {} B gelesen", "the property {0} announces {1} bytes, but {2} were read"},
    {"Eigenschaft {} fehlt", "the property {0} is missing"},
    {"{} ist keine Objekt-Eigenschaft", "the property {0} is not a reference to an object"},
    {"Name {} nicht in der Tabelle", "the name {0} is not in the package's name table"},
    {"Name \"{}\" fehlt in der Tabelle", "the name {0} is not in the package's name table"},
    {"Verweislaenge {} passt in keine Groessenklasse", "a reference length of {0} fits no size class"},
    {"Objektzahl hat sich geaendert", "the number of objects changed"},
    // Static meshes.
    {"Box-IsValid = {}", "the bounding box's valid flag is {0} instead of 0 or 1"},
    {"Vertexanzahl {}", "a vertex count of {0} is out of range"},
    {"Indexanzahl {}", "an index count of {0} is out of range"},
    {"Drahtgitteranzahl {}", "a wireframe index count of {0} is out of range"},
    {"Index {} verweist hinter Vertexanzahl {}", "the index {0} points past the last of {1} vertices"},
    // Skeletal meshes.
    {"Eigenschaftsliste: {t}", "in the property list, {0}"},
    {"Flaeche zeigt auf Wedge {} von {}", "a face points to wedge {0} of {1}"},
    {"Flaeche zeigt auf Material {}", "a face points to material {0}, which is not there"},
    {"unglaubwuerdige Punktzahl {}", "a point count of {0} is out of range"},
    {"unglaubwuerdige Materialzahl {}", "a material count of {0} is out of range"},
    {"unglaubwuerdige Ersatzmaterialzahl {}", "a substitute material count of {0} is out of range"},
    {"Kollapskarte hat {} statt {} Eintraege", "the collapse map has {0} entries instead of {1}"},
    {"unglaubwuerdige Flaechenzahl {}", "a face count of {0} is out of range"},
    {"Flaechenfeld hat {} statt {}", "the face list has {0} entries instead of {1}"},
    {"Materialtabelle hinter den Wedges nicht gefunden", "the material table after the wedges is not there"},
    {"{} Wedges passen nicht in {} B", "{0} wedges do not fit into {1} bytes"},
    {"Materialtabelle hat {} statt {}", "the material table has {0} entries instead of {1}"},
    {"Punktfeld hat {} statt {}", "the point list has {0} entries instead of {1}"},
    {"Abschnitt fuer Material {} reicht bis Vertex {}, der Strom hat {} Vertices",
     "the section of material {0} reaches vertex {1}, but the vertex stream holds {2} vertices"},
    // Textures and DDS pictures.
    {"{} Mipmaps", "a mip level count of {0} is out of range"},
    {"Mipmap mit {} Byte", "a mip level of {0} bytes is out of range"},
    {"Palette mit {} Farben", "a palette of {0} colours is out of range"},
    {"keine DDS-Datei", "it is not a DDS picture"},
    {"unbekanntes FourCC {}", "its compression {0} is unknown"},
    {"{} Bit pro Pixel kann ich nicht lesen", "pictures of {0} bits per pixel cannot be read"},
    {"keine Bilddaten", "it holds no picture data"},
    {"{} kenne ich nicht", "the picture format {0} is unknown"},
    // The Double Agent packages inside Common.lin and CommonTex.lin.
    {"DA-Paket unlesbar: {t}", "the object package in it does not read: {0}"},
    {"DA-Texturpaket: {t}", "the texture package in it does not read: {0}"},
    {"{} fehlt im DA-Paket", "the object {0} is not in the package"},
    {"{}: Daten ausserhalb", "the data of {0} lies outside the package"},
    {"{}: ausserhalb", "the data of {0} lies outside the package"},
    {"{} steckt nicht in Common.lin", "{0} is not in Common.lin"},
    {"{}: {} steckt nicht in CommonTex.lin", "the texture {1} of {0} is not in CommonTex.lin"},
    {"{}: {} nicht auspackbar", "the picture of {0} ({1}) cannot be unpacked"},
    {"Sectionzahl fehlt", "the section count is missing"},
    {"{} Sections sind nicht plausibel", "a section count of {0} is out of range"},
    {"Section {}: Satz zu kurz", "the record of section {0} is cut short"},
    {"Section {}: nt {} != {}", "section {0} counts {1} triangles instead of {2}"},
    {"Material fehlt", "a material is missing"},
    {"{}: Section {} beginnt bei {}, erwartet {}", "in {0}, section {1} begins at index {2} instead of {3}"},
    {"{}: Section {} ohne Material", "in {0}, section {1} has no material"},
    {"{}: Sections decken {} von {} Indizes", "in {0}, the sections cover {1} of {2} indices"},
    {"kein einziges DA-Blatt gefunden", "none of Double Agent's sheets was found"},
    {"Common.lin nicht unter {} gefunden", "Common.lin was not found in {0}"},
    {"Die DA-Brillenblaetter brauchen Buendel oder CommonTex",
     "the Double Agent goggles' sheets come from CommonTex.lin, which was not read"},
    {"Abschnitt {} braucht {} Indizes ab {}, die Liste hat {}",
     "section {0} needs {1} indices from {2}, but the list holds {3}"},
    {"Haupt- oder Gluehteil fehlt", "the housing or the glowing part is missing"},
    {"Dreieck verweist auf Vertex {}, das Modell hat {} Vertices",
     "a triangle points to vertex {0}, but the model has {1} vertices"},
    {"{}: nicht auspackbar", "the picture of {0} cannot be unpacked"},
    {"{}: Kanal {} fehlt", "the channel {1} of {0} is missing"},
    {"Blatt ausserhalb", "a sheet lies outside the package"},
    {"{}x{} ist keine Zweierpotenz", "{0}x{1} is not a power of two"},
    {"brauche genau drei Brillenblaetter (D, N, S)", "exactly three goggle sheets (D, N, S) are needed"},
    {"{} fehlt im Container", "{0} is not in the game's container"},
    {"{} fehlt in {}", "{0} is not in {1}"},
    {"{} fehlt", "{0} is missing"},
    {"{} ausserhalb", "{0} lies outside the package"},
    {"{}: nicht mehr lesbar: {t}", "{0} no longer reads: {1}"},
    {"Anbau: {t}", "the new objects could not be appended: {0}"},
    // The game's container (its directory, footer and rewrite) and the older tool's picture
    // backups, as the undo of SCCT Lanthorn's traces meets them.
    {"Kein Epic-Archiv: {t}", "{0}"},
    {"KeinArchiv(\"{q}\")", "{0}"},
    {"E/A-Fehler: {t}", "{0}"},
    {"Io(\"{q}\")", "{0}"},
    {"Tabellenfehler: {t}", "its directory does not read: {0}"},
    {"Kennung 0x{} statt 0x{} am Dateiende (der Kopf dieses Formats steht HINTEN)",
     "it ends with 0x{0}, where the game's container ends with 0x{1}"},
    {"dir_offset 0x{} liegt hinter der Tabelle", "its directory offset 0x{0} lies past its end"},
    {"Datei zu klein ({} Bytes) fuer einen Fussblock", "at {0} bytes it is too small for a container"},
    {"Unplausible Eintragsanzahl {}", "an entry count of {0} is out of range"},
    {"Eintrag nicht gefunden: {}", "the entry {0} is not there"},
    {"Kein Eintrag {}", "the entry {0} is not there"},
    {"Eintrag {} ist zu gross fuer den Container ({} Bytes)", "the entry {0} is too large for the container ({1} bytes)"},
    {"Container waere groesser als 4 GiB: {} beginnt bei {}",
     "the container would be larger than 4 GiB: {0} would begin at {1}"},
    {"Container waere groesser als 4 GiB ({} Bytes)", "the container would be larger than 4 GiB ({0} bytes)"},
    {"Ziel ist der Quellcontainer selbst: {}", "the target is the container itself: {0}"},
    {"{} laesst sich nicht eindeutig umbenennen", "the entry {0} cannot be told apart to rename it back"},
    {"Schreiben von {}: {}", "{0} could not be written ({1})"},
    {"Lesen von {}: {}", "{0} could not be read ({1})"},
    {"Oeffnen von {}: {}", "{0} could not be opened ({1})"},
    {"Schliessen von {}: {}", "{0} could not be closed ({1})"},
    {"Anlegen von {}: {}", "{0} could not be created ({1})"},
    {"unbekannter Fehler", "an unknown error"},
    {"keine HUD-Sicherung", "it is not SCCT Lanthorn's backup of pictures"},
    {"HUD-Sicherung abgeschnitten", "the backup of pictures is cut short"},
    {"Sicherung unbrauchbar: {t}", "{0}"},
    {"Textursicherung unbrauchbar: {t}", "{0}"},
    {"Sam-Sicherung unbrauchbar: {t}", "{0}"},
    {"Sam-Textursicherung unbrauchbar: {t}", "{0}"},
    {"{}: {} Bytes ab Offset {} reichen ueber das Ende des Containers ({} B) -- nichts zurueckgeschrieben",
     "the {1} bytes of {0} from offset {2} reach past the end of the container ({3} bytes); nothing was written back"},
    // An object's name before its reader's text; last, since many forms hold a ": ".
    {"{}: {T}", "in {0}, {1}"},
});

enum class Slot : unsigned char { keep, translate, must, quoted };

struct Pattern {
  std::vector<std::string_view> pieces;  // one more than slots: the fixed text around them
  std::vector<Slot> slots;
};

Pattern pattern_of(std::string_view form) {
  static constexpr std::array<std::pair<std::string_view, Slot>, 4> kMarks = {
      {{"{}", Slot::keep}, {"{t}", Slot::translate}, {"{T}", Slot::must}, {"{q}", Slot::quoted}}};
  Pattern pattern;
  std::size_t start = 0;
  for (std::size_t i = 0; i < form.size(); ++i) {
    for (const auto& [mark, slot] : kMarks) {
      if (!form.substr(i).starts_with(mark)) continue;
      pattern.pieces.push_back(form.substr(start, i - start));
      pattern.slots.push_back(slot);
      start = i + mark.size();
      i = start - 1;
      break;
    }
  }
  pattern.pieces.push_back(form.substr(start));
  return pattern;
}

// The text inside the double quotes of a debugging form, its escapes undone.
std::string unquoted(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

using Accept = std::function<bool(const std::vector<std::string_view>&)>;

// Tries every way the text fits the pattern from slot `k` on (`rest` follows the fixed text
// before that slot), until `accept` takes one.
bool match_from(std::string_view rest, std::size_t k, const Pattern& pattern, std::vector<std::string_view>& values,
                const Accept& accept) {
  if (k == pattern.slots.size()) return rest.empty() && accept(values);
  const std::string_view next = pattern.pieces[k + 1];
  if (k + 1 == pattern.slots.size()) {
    if (!rest.ends_with(next)) return false;
    values.push_back(rest.substr(0, rest.size() - next.size()));
    const bool taken = accept(values);
    values.pop_back();
    return taken;
  }
  for (std::size_t at = rest.find(next); at != std::string_view::npos; at = rest.find(next, at + 1)) {
    values.push_back(rest.substr(0, at));
    const bool taken = match_from(rest.substr(at + next.size()), k + 1, pattern, values, accept);
    values.pop_back();
    if (taken) return true;
  }
  return false;
}

std::optional<std::string> apply_form(std::string_view text, const Form& form) {
  const Pattern pattern = pattern_of(form.reader);
  if (!text.starts_with(pattern.pieces.front())) return std::nullopt;
  std::optional<std::string> english;
  std::vector<std::string_view> values;
  match_from(text.substr(pattern.pieces.front().size()), 0, pattern, values,
             [&](const std::vector<std::string_view>& found) {
               fmt::dynamic_format_arg_store<fmt::format_context> args;
               for (std::size_t i = 0; i < found.size(); ++i) {
                 switch (pattern.slots[i]) {
                   case Slot::keep:
                     // A value is a name or a number: one holding ": " is a longer text that
                     // another form splits.
                     if (found[i].find(": ") != std::string_view::npos) return false;
                     args.push_back(std::string(found[i]));
                     break;
                   case Slot::translate:
                     args.push_back(english_detail(found[i]));
                     break;
                   case Slot::quoted:
                     args.push_back(english_detail(unquoted(found[i])));
                     break;
                   case Slot::must: {
                     auto inner = found[i].empty() ? std::nullopt : english_reader_error(found[i]);
                     if (!inner) return false;
                     args.push_back(std::move(*inner));
                     break;
                   }
                 }
               }
               english = fmt::vformat(form.english, args);
               return true;
             });
  return english;
}

}  // namespace

std::optional<std::string> english_reader_error(std::string_view text) {
  for (const Form& form : kForms) {
    if (auto english = apply_form(text, form)) return english;
  }
  return std::nullopt;
}

bool is_system_text(std::string_view text) {
  // The debugging forms of the error values: their variant names before their contents.
  static constexpr std::array<std::string_view, 8> kDebugForms = {
      "Lese(", "KeinPaket(", "KeinArchiv(", "Unplausibel(", "Format(\"", "Io(\"", "Ende {", "Some(",
  };
  // Words of the readers' and the content build's German texts that no English text of the
  // program holds.
  static constexpr std::array<std::string_view, 22> kGerman = {
      "Daten enden vorzeitig", "Unplausibler Wert", "Kein Unreal-Paket", "Kein Epic-Archiv", "E/A-Fehler",
      "Tabellenfehler",        "Formatabweichung",  "unbrauchbar",       "Sicherung:",       "HUD-Sicherung",
      "Signatur 0x",           "erwartet 0x",       "fehlt",             "Kontrolle:",       "Anbau:",
      "ausserhalb",            "zurueck",           "geloescht",         "laesst sich",      "Kein Eintrag",
      "Bytes ab Offset",       "unbekannter Fehler",
  };
  const auto holds = [&](std::string_view part) { return text.find(part) != std::string_view::npos; };
  return std::ranges::any_of(kDebugForms, holds) || std::ranges::any_of(kGerman, holds);
}

std::string english_detail(std::string_view text) {
  if (auto english = english_reader_error(text)) return std::move(*english);
  // A system text this table does not know never reaches the player as it is.
  if (is_system_text(text)) return std::string(kUnknownSystemText);
  return std::string(text);
}

std::string with_english_details(std::string_view sentence) {
  static constexpr std::string_view kOpen = "(detail: ";
  std::string out;
  std::size_t from = 0;
  for (std::size_t open = sentence.find(kOpen); open != std::string_view::npos; open = sentence.find(kOpen, from)) {
    // The detail ends at the parenthesis that closes this one; parentheses inside a quoted text
    // of a debugging form do not count.
    const std::size_t start = open + kOpen.size();
    std::size_t depth = 1;
    bool quoted = false;
    std::size_t end = start;
    for (; end < sentence.size(); ++end) {
      const char c = sentence[end];
      if (quoted) {
        if (c == '\\') ++end;
        else if (c == '"') quoted = false;
      } else if (c == '"') {
        quoted = true;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        break;
      }
    }
    out.append(sentence.substr(from, start - from));
    if (end >= sentence.size()) {
      // A detail whose parenthesis is never closed is the rest of the sentence.
      out += english_detail(sentence.substr(start));
      return out;
    }
    out += english_detail(sentence.substr(start, end - start));
    from = end;
  }
  out.append(sentence.substr(from));
  return out;
}

}  // namespace bs
