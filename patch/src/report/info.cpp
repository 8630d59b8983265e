/*
 * Answers the info command with one JSON object that describes the program: its identity and
 * version, its features, its settings files and the features this build does not deliver. Features
 * come from two sources, a fixed table and the selectable choices of the catalogue, and both are
 * turned into the same Feature records. The full list and the undelivered list walk these sources
 * in the same order, so their ids agree. Nothing is cached; each call builds the lists anew.
 */
#include "report/info.h"

#include <fmt/format.h>

#include "auswahl/catalogue.h"
#include "json/json.h"
#include "spindel/manifest.h"

namespace bs {

namespace {

constexpr std::string_view kToolId = "brisca-spindle";
constexpr std::string_view kToolName = "Brisca Spindle";

// A row that leaves out the last member gets false, so a new feature is reported as undelivered
// until its row says otherwise.
struct FixedFeature {
  std::string_view id, name, name_de;
  // Made by the installer itself; every other fixed feature is the in-game DLLs' to apply, and
  // this build's DLLs only hand every call on to the system's own.
  bool by_the_installer = false;
};

// These ids are written by hand and not derived from the names, so a name can be reworded without
// changing the id that readers of the JSON may rely on. The order here is the order in the output.
constexpr FixedFeature kFixedFeatures[] = {
    {"borderless-and-window", "Borderless and windowed mode, any resolution", "Randlos und Fenster, jede Aufloesung"},
    {"widescreen-hor-plus", "Widescreen with Hor+ field of view", "Breitbild mit Hor+"},
    {"hud-at-the-edges", "Menus and HUD keep their shape, HUD at the edges",
     "Menues und HUD behalten ihre Form, HUD an den Raendern"},
    {"render-scale", "Render scale", "Render-Skalierung"},
    {"anti-aliasing-smaa", "Anti-aliasing (SMAA)", "Kantenglaettung (SMAA)"},
    {"texture-filtering", "Anisotropic texture filtering", "Anisotrope Texturfilterung"},
    {"shadow-resolution", "Shadow resolution and softness", "Schattenaufloesung und -weichheit"},
    {"ambient-occlusion", "Ambient occlusion", "Umgebungsverdeckung"},
    {"bloom", "Bloom", "Bloom"},
    {"depth-of-field", "Depth of field", "Tiefenunschaerfe"},
    {"frame-limit-and-vsync", "Frame limit and V-Sync", "Bildratengrenze und V-Sync"},
    {"raw-mouse-input", "Raw mouse input and linear aiming", "Rohe Mauseingabe und lineares Zielen"},
    {"eax-3d-sound", "EAX and 3D sound (DSOAL), headphone HRTF", "EAX und Raumklang (DSOAL), Kopfhoerer-HRTF"},
    {"quick-start", "Skip intros, key prompt and shader caching pause",
     "Intros, Tastenabfrage und Shader-Pause ueberspringen"},
    {"crash-safe-settings", "Settings survive a crash", "Einstellungen ueberstehen einen Absturz"},
    {"in-game-overlay", "In-game settings overlay (F10) and screenshots (F11)",
     "Einstellungen im Spiel (F10) und Bilder (F11)"},
    {"compare-key", "Compare with the original (F4)", "Vergleich mit dem Original (F4)"},
    {"debug-tools", "Debug tools: free camera, frozen world, hidden HUD",
     "Debug-Werkzeuge: freie Kamera, Welt anhalten, HUD aus"},
    {"enhanced-scct", "Works next to Enhanced SCCT", "Laeuft neben Enhanced SCCT", true},
    {"headshot-feedback", "Headshot feedback: hit marker, sound and camera kick",
     "Kopftreffer-Feedback: Marke, Ton und Kameraruck"},
    {"weapon-shake", "Weapon shake on every shot", "Wackeln bei jedem Schuss"},
    {"bullet-wounds", "Bullet wounds on enemies", "Einschusswunden an Gegnern"},
    {"blood", "Blood: drops, splatter and pools", "Blut: Tropfen, Spritzer und Lachen"},
};

constexpr std::string_view kSettingsFiles[] = {"game/System/BriscaSpindle/BriscaSpindle.ini",
                                               "game/System/BriscaSpindle/launcher.ini",
                                               "appdata/Brisca Spindle/launcher.ini"};

// One feature per selectable choice (choice 0 is each row's default); outfit-b to outfit-d
// offer the same choices as outfit-a and are left out.
std::vector<Feature> catalogue_features() {
  std::vector<Feature> features;
  for (std::size_t r = 0; r < kSelectionRowCount; ++r) {
    const SelectionRow& row = selection_rows()[r];
    if (row.id == "outfit-b" || row.id == "outfit-c" || row.id == "outfit-d") continue;
    // Starting at 1 skips the default: a row with three choices gives two features, and a row with
    // one or none gives nothing.
    for (std::size_t i = 1; i < row.choices.size(); ++i) {
      const SelectionChoice& choice = row.choices[i];
      std::string name, name_de;
      // The row's label serves alone, without the choice. A second selectable choice in this row
      // would therefore get the same name and id.
      if (row.id == "one-outfit") {
        name = row.label_en;
        name_de = row.label_de;
      } else if (row.id == "outfit-a") {
        name = fmt::format("Outfit: {}", choice.label_en);
        name_de = fmt::format("Outfit: {}", choice.label_de);
      } else {
        name = fmt::format("{}: {}", row.label_en, choice.label_en);
        name_de = fmt::format("{}: {}", row.label_de, choice.label_de);
      }
      // Braced initialisers are evaluated from left to right, so the id is made before the name is
      // moved away; the order of the three matters. As the id comes from the English name, a
      // changed label in the catalogue changes the id too.
      features.push_back({feature_id(name), std::move(name), std::move(name_de)});
    }
  }
  return features;
}

}  // namespace

std::vector<Feature> feature_list() {
  std::vector<Feature> features;
  for (const FixedFeature& f : kFixedFeatures) features.push_back({std::string(f.id), std::string(f.name), std::string(f.name_de)});
  for (Feature& f : catalogue_features()) features.push_back(std::move(f));
  return features;
}

// Takes the fixed features not marked as the installer's, then every catalogue feature.
std::vector<std::string> undelivered_feature_ids() {
  std::vector<std::string> ids;
  for (const FixedFeature& f : kFixedFeatures) {
    if (!f.by_the_installer) ids.emplace_back(f.id);
  }
  // The content goes under System\BriscaSpindle\content, which this version's in-game DLLs do not
  // read: no choice reaches the game yet, built or coming soon.
  for (const Feature& f : catalogue_features()) ids.push_back(f.id);
  return ids;
}

CommandReply cmd_info() {
  std::string funktionen;
  for (const Feature& f : feature_list()) {
    if (!funktionen.empty()) funktionen.push_back(',');
    // Doubled braces are literal ones to fmt. The placeholders have no quotes around them, so
    // json_escape has to supply these itself.
    funktionen += fmt::format("{{\"id\":{},\"name\":{},\"name_de\":{}}}", json_escape(f.id), json_escape(f.name),
                              json_escape(f.name_de));
  }
  std::vector<std::string> settings(std::begin(kSettingsFiles), std::end(kSettingsFiles));
  // The members keep their order, since launchers may read them by position; what this build
  // does not deliver came later and stands last.
  return {fmt::format("{{\"id\":{},\"name\":{},\"version\":{},\"funktionen\":[{}],\"einstellungen\":{},"
                      "\"nicht_geliefert\":{}}}",
                      json_escape(kToolId), json_escape(kToolName), json_escape(kToolVersion), funktionen,
                      json_string_list(settings), json_string_list(undelivered_feature_ids())),
          kCodeSuccess};
}

// Lowers ASCII letters, keeps digits and turns each run of other characters into one hyphen, with
// none left at the ends. "Anti-aliasing (SMAA)" becomes "anti-aliasing-smaa": the blank adds a
// hyphen, the bracket after it adds none, and the hyphen from the closing bracket is trimmed. A
// name without ASCII letters or digits gives an empty id.
std::string feature_id(std::string_view name) {
  std::string id;
  for (const char c : name) {
    if (c >= 'A' && c <= 'Z') {
      id.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      id.push_back(c);
    } else if (!id.ends_with('-')) {
      id.push_back('-');
    }
  }
  while (id.starts_with('-')) id.erase(0, 1);
  while (id.ends_with('-')) id.pop_back();
  return id;
}

}  // namespace bs
