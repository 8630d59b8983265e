#pragma once
// The --info reply: the program's identity, its features and the settings files it uses.
// It does not depend on the computer's state and cannot fail.

#include <string>
#include <string_view>
#include <vector>

#include "auswahl/catalogue.h"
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

// The ids of the features this build does not deliver, so that a launcher can grey them out:
// the fixed features that the in-game DLLs would apply (this build's DLLs only forward to the
// system's own and apply no setting), then the content choices that are coming soon.
std::vector<std::string> undelivered_feature_ids(const ComingSoon& coming_soon);

// The reply, with "nicht_geliefert" listing what this build (its asset store) does not deliver.
CommandReply cmd_info();
CommandReply cmd_info(const ComingSoon& coming_soon);

}  // namespace bs
