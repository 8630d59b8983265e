/*
 * Sets the staging folder on a by-value copy of the game.
 */
#include "bausatz/build_game.h"

#include <utility>

namespace bs {

BuildGame with_staging_folder(BuildGame game, std::filesystem::path staging) {
  game.staging = std::move(staging);
  return game;
}

}  // namespace bs
