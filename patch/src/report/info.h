#pragma once
// The --info reply: the program's identity, its features and the settings files it uses.
// It does not depend on the computer's state and cannot fail.

#include <string>
#include <string_view>
#include <vector>

#include "cli/reply.h"

namespace bs {

struct Feature {
  std::string id;
  std::string name;
  std::string name_de;
};

// The fixed features, then one per selectable choice of the selection catalogue.
std::vector<Feature> feature_list();

// The id made from a feature's name: ASCII letters lower-cased, digits kept, every run of other
// characters one "-", no "-" at either end.
std::string feature_id(std::string_view name);

// The ids of the features that do not reach the game in this version, so that a launcher can grey
// them out: the fixed features that the in-game DLLs would apply (this build's DLLs only forward to
// the system's own and apply no setting), then every content choice of the catalogue: a choice the
// build makes (the Double Agent weapons and goggles with their options) becomes loose files that
// this version's in-game DLLs do not load, and every other one is coming soon.
std::vector<std::string> undelivered_feature_ids();

// The reply, with "nicht_geliefert" listing what does not reach the game.
CommandReply cmd_info();

}  // namespace bs
