#pragma once
// Detection of the mod Enhanced SCCT in a game folder: its plugin System\plugins\EnhancedSCCT.asi,
// the Ultimate ASI Loader as System\dinput8.dll that loads it, its settings and folders, and the
// version of the plugin. Only reads files; nothing here fails.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace bs {

struct EnhancedScctInstall {
  std::filesystem::path plugin_path;   // <game>\System\plugins\EnhancedSCCT.asi
  bool loader_is_ultimate_asi = false;  // System\dinput8.dll holds "IsUltimateASILoader"
  bool overload_from_folder = false;    // System\global.ini sets overloadfromfolder=
  bool enhanced_folder = false;         // System\Enhanced is a folder
  bool loose_sam_files = false;         // Data\Animations\ESam.ukx or Data\Textures\ESam_tex.utx

  friend bool operator==(const EnhancedScctInstall&, const EnhancedScctInstall&) = default;
};

// The classification of the plugin file.
struct EnhancedSupported {
  friend bool operator==(const EnhancedSupported&, const EnhancedSupported&) = default;
};
struct EnhancedOther {
  std::string version;  // the version text without leading "v"/"V"
  friend bool operator==(const EnhancedOther&, const EnhancedOther&) = default;
};
struct EnhancedUnrecognised {
  friend bool operator==(const EnhancedUnrecognised&, const EnhancedUnrecognised&) = default;
};
using EnhancedScctVersion = std::variant<EnhancedSupported, EnhancedOther, EnhancedUnrecognised>;

// The Enhanced SCCT release this program was made for, as the status report and the window name it.
inline constexpr std::string_view kEnhancedScctMadeFor = "1.0";

// "supported", "other" or "unknown", as the status report shows the classification.
std::string_view enhanced_version_status_text(const EnhancedScctVersion& version);

// The record, or nothing when the plugin file is missing (or is a folder or a link).
std::optional<EnhancedScctInstall> detect_enhanced_scct(const std::filesystem::path& game_root);

// Whether the whole file can be read and holds the 19 bytes "IsUltimateASILoader" anywhere.
bool is_ultimate_asi_loader(const std::filesystem::path& path);

// The ProductVersion (else FileVersion) text of a Windows program file, found by searching the
// raw bytes for the key in UTF-16LE; nothing when there is none or it holds odd characters.
std::optional<std::string> read_version_resource_text(std::span<const std::uint8_t> bytes);

// A version text as numbers: "v1.0.0" and "1,0" give [1]; a piece that does not read as a
// decimal u32 becomes 4294967295; trailing zeros are dropped while more than one is left.
std::vector<std::uint32_t> normalise_version(std::string_view text);

// The lower-case SHA-256 text of the plugin release the tool was made for; empty when this
// build was configured without it.
std::string_view known_enhanced_plugin_sha256();

EnhancedScctVersion classify_enhanced_version(std::span<const std::uint8_t> plugin_bytes);
// The same against a given digest text of the supported release (empty: none is known).
EnhancedScctVersion classify_enhanced_version(std::span<const std::uint8_t> plugin_bytes,
                                              std::string_view supported_sha256);

// Nothing when no plugin is found; Unrecognised when it cannot be read; else its classification.
std::optional<EnhancedScctVersion> detect_enhanced_with_version(const std::filesystem::path& game_root);

}  // namespace bs
