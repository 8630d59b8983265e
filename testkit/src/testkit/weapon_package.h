#pragma once
// A synthetic `Ingredients_Obj.usx` for the weapon passes: every game weapon mesh that a pass
// changes, game-like where a rebuild looks for the game's shape (the two frames with their
// suppressor and muzzle, the reflex sight with its bracket) and small boxes for the rest, among
// a texture and a mesh that no pass touches.

#include <array>
#include <string_view>

#include "testkit/files.h"

namespace bs::testkit {

// The pass's meshes in the package's order (not the order a pass runs them in).
inline constexpr std::array<std::string_view, 10> kWeaponMeshNames = {
    "FN2000_SAM_Frame", "FN57_SAM_Frame",  "FN2000_SAM_ReflexSight", "FN57_SAM_Slide", "FN2000_SAM_Grip",
    "FN57_SAM_Mag",     "FN57_SAM_OCPMK2", "FN57_SAM_Glow",          "FN2000_SAM_Stock", "FN2000_SAM_Scope_MK2"};

// A mesh that no pass changes; it stands last, so every growth in front of it moves it.
inline constexpr std::string_view kUntouchedMeshName = "Knife_SAM";

// The glow dots: two boxes, one from y 1.3 (lifted by the FiveSeven's pass) to 1.61 (kept), one
// from 1.7 to 1.8, so the lifted dots stay inside the mesh's bounds as they must.
inline constexpr float kGlowLowY = 1.3f;

// The package: the ten meshes in the order above, a texture after the frames, the untouched
// mesh last; every skip mark right for where its mesh lies.
Bytes weapon_meshes_package();

// The meshes that only a Double Agent pass changes: the rest of the rifle and the knife.
inline constexpr std::array<std::string_view, 8> kDaOnlyMeshNames = {
    "FN2000_SAM_Mag",     "FN2000_SAM_Launcher", "FN2000_SAM_FCS", "FN2000_SAM_Sniper",
    "FN2000_SAM_Shotgun", "FN2000_SAM_Scope",    "Knife_SAM_01",   "FN2000_SAM_Mag_Sniper"};

// The game's materials that stand for Double Agent's weapon materials.
inline constexpr std::array<std::string_view, 10> kGameWeaponMaterials = {
    "FN57_SAM",      "FN2000_SAM_Frame", "FN2000_SAM_Launcher", "FN2000_SAM_Sniper",    "FN2000_SAM_Reflex_Glass",
    "Knife_SAM",     "SCX_Led_Red_ON",   "FN57_SAM_Glow_ON",    "FN2000_SAM_FCS",       "FN2000_SAM_Scope_MK2"};

// The package above with the meshes of kDaOnlyMeshNames in front of the untouched one, and in
// front of every other import one of each game material but `missing` (the first import is
// object -1, the next -2 and so on).
Bytes da_weapon_meshes_package(std::string_view missing = {});

// The two frames as the game has them, each carrying `lines` wireframe lines over its own
// vertices (room that a rebuild into the old size can take), among a texture and the untouched
// mesh, every skip mark right: the package that the barrel rings can be patched into in place.
Bytes wired_frames_package(std::size_t lines);

}  // namespace bs::testkit
