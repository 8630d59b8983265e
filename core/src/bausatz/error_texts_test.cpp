/*
 * Pins the exact wording of the error texts, including the display and debug forms they are built
 * from. A few sample errors are made once and passed through the helpers into a table of actual
 * and expected strings, which one loop compares. Any change to a prefix, separator or quotation
 * mark shows up here as a failed comparison.
 */
#include "bausatz/error_texts.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "loose/file_ops.h"

namespace bs {
namespace {

TEST(ErrorTexts, EveryHelperGivesItsExactText) {
  // The arguments are offset, bytes needed and bytes available, in the order in which the expected
  // texts show them: offset 20, brauche 4, habe 0.
  const ReadError ende = ReadError::ende(20, 4, 0);
  const ReadError odd = ReadError::unplausibel("Namenslaenge 2000");
  const PackageError no_package = PackageError::kein_paket("Vorbild fehlt");
  // A package error that wraps a read error: its display form is the read error's text unchanged,
  // while its debug form nests it as Lese(Ende { ... }). An archive error wrapping the same read
  // error does add a prefix, "Tabellenfehler: ".
  const PackageError cut = PackageError::from_read(ende);
  const MeshError mesh = MeshError::format("zu viele Ecken");
  const std::array<std::string_view, 3> channels = {"Diffuse", "Normal", "Specular"};
  const std::error_code io(ENOENT, std::generic_category());
  // The wording for ENOENT comes from the platform's C++ library, so the expected text is put
  // together at run time instead of being written out; only the " (os error N)" ending is fixed
  // here.
  const std::string io_text = std::generic_category().message(ENOENT) + " (os error " + std::to_string(ENOENT) + ")";

  // Both sides are owned strings, so the temporaries that the helpers return stay valid until the
  // loop compares them.
  struct Case {
    std::string text, expected;
  };
  // The helpers all run while this table is being initialised, before the first comparison.
  const Case cases[] = {
      {read_error_text(ende), "Daten enden vorzeitig bei Offset 20 (brauche 4, habe 0)"},
      {read_error_text(odd), "Unplausibler Wert: Namenslaenge 2000"},
      {archive_error_text(ArchiveError::io("weg")), "E/A-Fehler: weg"},
      {archive_error_text(ArchiveError::kein_archiv("Fuss falsch")), "Kein Epic-Archiv: Fuss falsch"},
      {archive_error_text(ArchiveError::from_read(ende)),
       "Tabellenfehler: Daten enden vorzeitig bei Offset 20 (brauche 4, habe 0)"},
      {display_package_error(no_package), "Kein Unreal-Paket: Vorbild fehlt"},
      {display_package_error(cut), "Daten enden vorzeitig bei Offset 20 (brauche 4, habe 0)"},
      {debug_package_error(no_package), "KeinPaket(\"Vorbild fehlt\")"},
      {debug_package_error(cut), "Lese(Ende { offset: 20, brauche: 4, habe: 0 })"},
      {debug_mesh_error(mesh), "Format(\"zu viele Ecken\")"},
      {append_error_text(no_package), "Anbau: KeinPaket(\"Vorbild fehlt\")"},
      {missing_after_append_text("SamA_D"), "SamA_D fehlt nach dem Anbau"},
      {sam_channel_error_text("Suit", channels, 1, "zu klein"), "Suit.Normal: zu klein"},
      {goggles_channel_error_text("Brille", channels, 2, "fehlt"), "Brille.Specular: fehlt"},
      {named_package_error_text("ESam.ukx", no_package), "ESam.ukx: KeinPaket(\"Vorbild fehlt\")"},
      {named_read_error_text("Sheet", odd), "Sheet: Unplausibler Wert: Namenslaenge 2000"},
      {fixed_name_package_error_text("ESam_TEX.utx", no_package), "ESam_TEX.utx: Kein Unreal-Paket: Vorbild fehlt"},
      {unreadable_after_text("SamB", "Lese(Ende { offset: 1, brauche: 2, habe: 0 })"),
       "SamB: nicht mehr lesbar: Lese(Ende { offset: 1, brauche: 2, habe: 0 })"},
      {unreadable_text("FN57_SAM_Frame"), "FN57_SAM_Frame unlesbar"},
      {backup_step_text(real_file_ops().error_text(io)), "Sicherung: " + io_text},
      {rename_error_text(real_file_ops().error_text(io)), "Umbenennen: " + io_text},
      {texture_backup_error_text(real_file_ops().error_text(io)), "Textursicherung: " + io_text},
      {sam_backup_error_text(real_file_ops().error_text(io)), "Sam-Sicherung: " + io_text},
      {sam_texture_backup_error_text(real_file_ops().error_text(io)), "Sam-Textursicherung: " + io_text},
      {set_backup_error_text("HUD", io_text), "HUD-Sicherung: " + io_text},
      {set_backup_error_text("Missionsbilder", real_file_ops().error_text(io)), "Missionsbilder-Sicherung: " + io_text},
      {check_error_text("KeinPaket(\"x\")"), "Kontrolle: KeinPaket(\"x\")"},
      {check_named_error_text("hud_PC.mgb", "weicht ab"), "Kontrolle: hud_PC.mgb: weicht ab"},
  };
  // EXPECT_EQ does not stop the test, so one run reports every text that differs.
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
}  // namespace bs
