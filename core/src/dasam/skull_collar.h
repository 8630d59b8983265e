#pragma once
// Steps 20 and 21. Step 20 finds the donor's skull bone, the one donor bone that alone holds the
// rigid points behind the head joint and above the eyes (rule "2i'"), keeps the binding that the
// head chain left for later steps, and then cuts the inherited head and neck share of every
// place down to the donor's own measure where it exceeds that by more than KRAGEN (the collar
// rule). Step 21 frees the head shell, rigid in the donor and bound to the head and face, from
// every other bone.

#include <cstdint>
#include <optional>

#include "dasam/fit_model.h"

namespace bs {

// The skull bone's vote (rule "2i'"): the leading donor bone, its votes and all votes.
struct SkullVote {
  std::uint8_t bone = 0;
  std::uint64_t votes = 0;
  std::uint64_t all = 0;

  // At least 20 votes in all, two thirds of them for the leading bone.
  bool decided() const;
};

// The vote over the donor points behind "B Head" and above both eye bones; nothing when one of
// the three bones is missing or no point votes.
std::optional<SkullVote> vote_skull_bone(const FitModel& model);

// Step 20 (KRAGEN, KRAGENZEIG): the skull bone and its flag, the head-chain binding, the collar.
FitStepResult skull_bone_and_collar(FitContext& context);

// Step 21.
FitStepResult free_head_shell(FitContext& context);

}  // namespace bs
