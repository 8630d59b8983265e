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

CommandReply cmd_info();

}  // namespace bs
