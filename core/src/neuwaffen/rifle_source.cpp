/*
 * Puts one decoded rifle data set behind the weapon source interface. The factory checks the
 * finish, decodes the bytes and overrides the finish; after that the methods read the stored data
 * and pass it to free functions for installing, naming and baking.
 */
#include "neuwaffen/rifle_source.h"

#include <fmt/format.h>

#include "bausatz/part_builder.h"
#include "neuwaffen/hd_rifle_install.h"
#include "neuwaffen/rifle_sheet_bake.h"

namespace bs {

namespace {

constexpr std::uint8_t kFinishCount = 5;
constexpr std::array<std::string_view, 3> kChannelSuffixes = {"D", "N", "S"};

class RifleSource final : public WeaponSource {
 public:
  explicit RifleSource(RifleData rifle) : rifle_(std::move(rifle)) {}

  // `self` must own this very object: the aliasing pointer addresses this object's rifle_, but
  // counts references on whatever `self` owns.
  std::expected<RebuiltPackage, std::string> install(WeaponSourceHandle self,
                                                     std::span<const std::uint8_t> package) const override {
    // The builders hold the rifle data through a handle that keeps the whole source alive.
    return install_rifle(std::shared_ptr<const RifleData>(std::move(self), &rifle_), package);
  }

  std::vector<SheetNameTriple> sheet_names() const override {
    const std::vector<std::string> names = rifle_sheet_names(rifle_);
    std::vector<SheetNameTriple> triples;
    // Regroups the flat list by threes: 18 names give i = 0, 3, ..., 15 and so six triples.
    for (std::size_t i = 0; i + 2 < names.size(); i += 3) triples.push_back({names[i], names[i + 1], names[i + 2]});
    return triples;
  }

  std::expected<BakedSheets, std::string> bake_sheet(std::size_t index) const override {
    return build_rifle_sheet(rifle_, index);
  }

  std::uint32_t sheet_edge(std::size_t index) const override {
    return index < rifle_.sheets.size() ? rifle_.sheets[index].size : 0;
  }

  std::vector<Sheet> reflex_sheets() const override { return build_reflex_sight_sheets(rifle_); }

 private:
  RifleData rifle_;
};

}  // namespace

std::expected<WeaponSourceHandle, std::string> new_rifle_source(std::span<const std::uint8_t> data,
                                                                std::uint8_t finish) {
  if (finish >= kFinishCount) return std::unexpected(fmt::format("rifle: there is no finish number {}", finish));
  auto rifle = read_hd_rifle_data(data);
  if (!rifle) return std::unexpected(fmt::format("The rifle in high detail could not be read: {}", rifle.error()));
  // Has to happen before the move below, because the source is const from then on.
  rifle->finish = finish;
  return std::make_shared<const RifleSource>(std::move(*rifle));
}

std::vector<std::string> rifle_sheet_names(const RifleData& rifle) {
  std::vector<std::string> names;
  names.reserve(rifle.sheets.size() * kChannelSuffixes.size());
  // Sheets outside, suffixes inside: channel c of sheet s lands at 3 * s + c, the order
  // sheet_names() relies on.
  for (const RifleSheetEntry& sheet : rifle.sheets)
    for (const std::string_view suffix : kChannelSuffixes) names.push_back(format_part_variant_name(sheet.name, suffix));
  return names;
}

}  // namespace bs
