/*
 * Encodes the mip chains once and then builds the package twice, because the jump marks in a
 * texture body depend on where that body stands in the file. The first pass uses places of 0 and
 * is parsed for the real offsets, which the second pass writes. Textures are exported before
 * materials, so a texture's position in the list gives its object index. esam_tex_for_materials
 * only fills in the two lists.
 */
#include "testkit/esam_tex_kit.h"

#include <stdexcept>

#include "reader/byte_writer.h"
#include "testkit/package_builder.h"
#include "testkit/properties.h"
#include "testkit/texture_writer.h"
#include "testkit/weapon_textures.h"
#include "upkg/package.h"

namespace bs::testkit {
namespace {

// Object index of the named texture (textures are the first exports).
std::int64_t texture_ref(const std::vector<KitSamTexture>& textures, const std::string& name) {
  // References to exports count from 1, so the first texture is object 1. This holds only while
  // nothing is exported before the textures.
  for (std::size_t i = 0; i < textures.size(); ++i) {
    if (textures[i].name == name) return static_cast<std::int64_t>(i) + 1;
  }
  throw std::invalid_argument("esam_tex_package: no kit texture " + name);
}

// Encodes one property without a closing "None", since the rest of the texture's property list
// follows it.
Bytes object_tag(PackageBuilder& b, std::string_view property, std::int64_t ref) {
  return encode_property({b.add_name(property), PropertyObject{ref}});
}

// The link stands first in the property list, before the size and format properties.
Bytes texture_body_at(PackageBuilder& b, const std::vector<KitSamTexture>& textures, const KitSamTexture& t,
                      const std::vector<TextureMip>& mips, std::uint32_t base) {
  Bytes body;
  if (t.linked_hi_res) body = object_tag(b, "LinkedHiResTexture", texture_ref(textures, *t.linked_hi_res));
  // A picture of its own sets the size, and `side` is then ignored.
  const std::uint32_t width = t.image ? t.image->width : t.side;
  const std::uint32_t height = t.image ? t.image->height : t.side;
  // The link's bytes push the rest of the body back, so the base moves by their length. Without
  // this the jump marks would be too small by that amount.
  const Bytes rest = texture_body_sized(b, t.format, width, height, mips, base + static_cast<std::uint32_t>(body.size()));
  append_bytes(body, rest);
  return body;
}

Bytes material_body(PackageBuilder& b, const std::vector<KitSamTexture>& textures, const KitSamMaterial& m) {
  std::vector<PropertySpec> tags;
  for (const auto& [property, texture] : m.channels) {
    PropertySpec tag;
    tag.name_index = b.add_name(property);
    tag.value = PropertyObject{texture_ref(textures, texture)};
    tags.push_back(std::move(tag));
  }
  // The list ends with "None", after the channels in the order the material gives them.
  return encode_property_list(tags, b.add_name("None"));
}

}  // namespace

Bytes esam_tex_package(const std::vector<KitSamTexture>& textures, const std::vector<KitSamMaterial>& materials,
                       PackageLayout layout) {
  std::vector<std::vector<TextureMip>> levels;
  for (const KitSamTexture& t : textures) {
    levels.push_back(encoded_mips(t.image ? *t.image : kit_texture_picture(t.side, t.side), t.format, t.smallest_mip));
  }

  // Laid out once to learn where each body stands (its length does not depend on the place),
  // then again with the jump marks for those places.
  auto build = [&](const std::vector<std::uint32_t>& bases) {
    // Each pass starts with a fresh builder and adds the same things in the same order, so names
    // and indices, and with them the body lengths, come out alike.
    PackageBuilder b(layout);
    for (std::size_t i = 0; i < textures.size(); ++i) {
      const KitSamTexture& t = textures[i];
      b.add_export(t.class_name, t.name, texture_body_at(b, textures, t, levels[i], bases[i]));
    }
    for (const KitSamMaterial& m : materials) b.add_export(m.class_name, m.name, material_body(b, textures, m));
    return b.build();
  };
  const Bytes first = build(std::vector<std::uint32_t>(textures.size(), 0));
  auto parsed = parse_package(first);
  if (!parsed) throw std::runtime_error("esam_tex_package does not parse");
  std::vector<std::uint32_t> bases;
  // Export i is texture i here, again because the textures come first; the materials after them
  // need no base.
  for (std::size_t i = 0; i < textures.size(); ++i)
    bases.push_back(static_cast<std::uint32_t>(parsed->exports[i].serial_offset));
  return build(bases);
}

Bytes esam_tex_for_materials(const std::vector<std::string>& materials) {
  const TextureFormat rgba8 = TextureFormat::of(TextureFormatTag::RGBA8);
  std::vector<KitSamTexture> textures;
  std::vector<KitSamMaterial> kit_materials;
  for (const std::string& m : materials) {
    // Only the name is given, so the format and side are the defaults, DXT1 and 16. The specular
    // texture alone replaces the format.
    textures.push_back({m + "_D"});
    textures.push_back({m + "_N"});
    textures.push_back({m + "_S", rgba8});
    kit_materials.push_back({m, {{"Base", m + "_D"}, {"Normal", m + "_N"}, {"SpecularMask", m + "_S"}}});
  }
  return esam_tex_package(textures, kit_materials);
}

}  // namespace bs::testkit
