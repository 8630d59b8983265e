#include "bausatz/container_rewrite.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "fileio/output_file.h"
#include "fileio/spliced_output.h"
#include "testkit/failing_file_ops.h"
#include "testkit/files.h"
#include "testkit/temp_dir.h"
#include "testkit/umd_builder.h"
#include "sha256/sha256.h"
#include "umd/umd_archive.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using testkit::Bytes;

Bytes pattern(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 11);
  return b;
}

// Passes every write on, with `change` applied to a copy of its bytes first.
class ChangingOutput final : public OutputFile {
 public:
  using Change = std::function<std::error_code(std::uint64_t offset, Bytes& bytes)>;
  ChangingOutput(std::unique_ptr<OutputFile> inner, Change change) : inner_(std::move(inner)), change_(std::move(change)) {}

  std::expected<void, std::error_code> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    Bytes copy(bytes.begin(), bytes.end());
    if (const std::error_code error = change_(offset, copy)) {
      (void)inner_->write_at(offset, std::span(copy).first(copy.size() / 2));
      return std::unexpected(error);
    }
    return inner_->write_at(offset, copy);
  }
  std::expected<void, std::error_code> close() override { return inner_->close(); }

 private:
  std::unique_ptr<OutputFile> inner_;
  Change change_;
};

// The copy-buffer writer (the one every platform has) with `change` applied to what it writes.
UmdOutputOpeners changing_output(ChangingOutput::Change change) {
  UmdOutputOpeners open;
  open.spliced = [](const fs::path&, const fs::path&,
                    std::uint64_t) -> std::expected<std::unique_ptr<SplicedOutput>, std::error_code> {
    return std::unexpected(std::make_error_code(std::errc::operation_not_supported));
  };
  open.buffered = [change](const fs::path& path) -> std::expected<std::unique_ptr<OutputFile>, std::error_code> {
    auto inner = open_output_file(path);
    if (!inner) return std::unexpected(inner.error());
    return std::make_unique<ChangingOutput>(std::move(*inner), change);
  };
  return open;
}

// A container with two entries of the same ending ("ESam.ukx"), one ending in it in other letter
// case, and data in another order than the directory.
class ContainerRewrite : public testing::Test {
 protected:
  ContainerRewrite() {
    testkit::UmdBuilder b;
    for (const auto& [name, data] : entries_) b.add_entry(name, data);
    b.set_footer_words(0x11223344, 0x55667788);
    original_ = b.build();
    testkit::write_file(container_, original_);
  }

  std::expected<void, std::string> rewrite(std::span<const ContainerReplacement> replacements, FileOps& files,
                                           const UmdOutputOpeners& output = {}) {
    return rewrite_container_verified(container_, replacements, report_, files, output);
  }

  Bytes entry(const fs::path& file, std::string_view name) {
    const auto archive = read_umd_directory(file).value();
    for (const UmdEntry& e : archive.entries) {
      if (e.name == name) return read_umd_entry(archive, e).value();
    }
    ADD_FAILURE() << name << " not found";
    return {};
  }

  // Where the writer puts the entry `name` when given `replacements`, found by a rewrite of its own.
  std::uint32_t new_offset(std::span<const ContainerReplacement> replacements, std::string_view name) {
    const fs::path scratch = dir_.path() / "scratch";
    fs::create_directories(scratch);
    testkit::write_file(scratch / "c.umd", original_);
    std::vector<std::string> ignored;
    EXPECT_TRUE(rewrite_container_verified(scratch / "c.umd", replacements, ignored, real_file_ops()).has_value());
    const auto archive = read_umd_directory(scratch / "c.umd").value();
    for (const UmdEntry& e : archive.entries) {
      if (e.name == name) return e.offset;
    }
    ADD_FAILURE() << name << " not found";
    return 0;
  }

  testkit::TempDir dir_{"container-rewrite"};
  fs::path container_ = dir_.path() / "dynamic-pc.umd";
  fs::path rewritten_ = dir_.path() / "dynamic-pc.umd.neu";
  std::vector<std::pair<std::string, Bytes>> entries_ = {
      {"Data\\StaticMeshes\\Ingredients_Obj.usx", pattern(300, 1)},
      {"Data\\Animations\\ESam.ukx", pattern(50, 2)},
      {"Other\\ESam.ukx", pattern(40, 3)},
      {"Other\\esam.ukx2", pattern(7, 4)},
      {"X\\esam.ukx", pattern(33, 5)},
      {"Data\\Magma\\DataPC\\Textures\\HUD\\hud_1.dds", pattern(100, 6)},
  };
  Bytes original_;
  std::vector<std::string> report_;
  const Bytes bigger_ = pattern(70, 9);
  const Bytes sheet_ = pattern(100, 10);
};

TEST_F(ContainerRewrite, ReplacesTheFirstEntryWithTheExactEndingAndSwaps) {
  testkit::write_text(rewritten_, "a rewrite never swapped in");
  const Bytes earlier = pattern(12, 12);
  const std::vector<ContainerReplacement> replacements = {
      {"ESam.ukx", earlier}, {"Data\\Magma\\DataPC\\Textures\\HUD\\hud_1.dds", sheet_}, {"ESam.ukx", bigger_}};

  ASSERT_EQ(rewrite(replacements, real_file_ops()), (std::expected<void, std::string>{}));
  EXPECT_EQ(report_, (std::vector<std::string>{
                         fmt::format("Container neu gebaut: {} B", fs::file_size(container_)),
                         "Nachgeprueft: alle 20.252 Eintraege ausgerichtet, alle anderen bytegleich", "Getauscht."}));
  EXPECT_FALSE(fs::exists(rewritten_));
  // The later replacement of the same entry wins; the entries that only share or nearly share
  // the ending keep their bytes.
  EXPECT_EQ(entry(container_, "Data\\Animations\\ESam.ukx"), bigger_);
  EXPECT_EQ(entry(container_, "Data\\Magma\\DataPC\\Textures\\HUD\\hud_1.dds"), sheet_);
  for (std::size_t i : {0, 2, 3, 4}) EXPECT_EQ(entry(container_, entries_[i].first), entries_[i].second) << i;
}

TEST_F(ContainerRewrite, RefusalsBeforeWritingChangeNothing) {
  const std::vector<ContainerReplacement> other_case = {{"ESAM.UKX", bigger_}};
  EXPECT_EQ(rewrite(other_case, real_file_ops()).error(), "ESAM.UKX steht nicht im Container");

  testkit::write_text(container_, "no container");
  const std::vector<ContainerReplacement> fine = {{"ESam.ukx", bigger_}};
  EXPECT_TRUE(rewrite(fine, real_file_ops()).error().starts_with("Kein Epic-Archiv: ")) << rewrite(fine, real_file_ops()).error();
  EXPECT_TRUE(report_.empty());
  EXPECT_FALSE(fs::exists(rewritten_));
}

// A full disk: the old container stays, the partly written new file goes, and the cause comes
// with the failure.
TEST_F(ContainerRewrite, AFailedWriteLeavesTheOldContainerAndNoNewFile) {
  const std::vector<ContainerReplacement> replacements = {{"ESam.ukx", bigger_}};
  const auto full = changing_output([](std::uint64_t, Bytes&) { return std::make_error_code(std::errc::no_space_on_device); });
  const auto result = rewrite_container(container_, replacements, report_, real_file_ops(), full);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().stage, ContainerRewriteFailure::Stage::write);
  EXPECT_EQ(result.error().error, std::make_error_code(std::errc::no_space_on_device));
  EXPECT_TRUE(result.error().text.starts_with("Neubau: E/A-Fehler: ")) << result.error().text;
  EXPECT_EQ(testkit::read_file(container_), original_);
  EXPECT_FALSE(fs::exists(rewritten_));
  EXPECT_TRUE(report_.empty());
}

// One byte changed on its way into the new file, in a kept entry and in a replaced one: the
// comparison finds either, deletes the new file and leaves the old container.
TEST_F(ContainerRewrite, AnyChangedByteFailsTheComparison) {
  const std::vector<ContainerReplacement> replacements = {{"ESam.ukx", bigger_}};
  for (const char* name : {"Data\\StaticMeshes\\Ingredients_Obj.usx", "Data\\Animations\\ESam.ukx"}) {
    SCOPED_TRACE(name);
    report_.clear();
    const std::uint64_t at = new_offset(replacements, name) + 5;
    const auto flip = changing_output([at](std::uint64_t offset, Bytes& bytes) {
      if (at >= offset && at < offset + bytes.size()) bytes[at - offset] ^= 0x01;
      return std::error_code{};
    });
    const auto result = rewrite(replacements, real_file_ops(), flip);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), fmt::format("Nachpruefung fehlgeschlagen, nichts getauscht: {} hat abweichenden Inhalt", name));
    const auto size = fs::file_size(dir_.path() / "scratch" / "c.umd");  // written by new_offset
    EXPECT_EQ(report_, std::vector<std::string>{fmt::format("Container neu gebaut: {} B", size)});
    EXPECT_FALSE(fs::exists(rewritten_));
    EXPECT_EQ(testkit::read_file(container_), original_);
  }
}

// The swap is one rename over the old container: when it is refused (the container held by
// another program), the game still has its old container and the verified new file is deleted
// again; the next rewrite makes it anew.
TEST_F(ContainerRewrite, AFailedSwapLeavesTheOldContainerAndNoNewFile) {
  const std::vector<ContainerReplacement> replacements = {{"ESam.ukx", bigger_}};
  testkit::FailingFileOps files;
  files.fail_named(testkit::FailingFileOps::Op::rename, "dynamic-pc.umd");
  const auto result = rewrite_container(container_, replacements, report_, files);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().stage, ContainerRewriteFailure::Stage::swap);
  EXPECT_EQ(result.error().error, std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(result.error().text, "Umbenennen: " + os_error_text(std::make_error_code(std::errc::permission_denied)));
  EXPECT_EQ(report_.size(), 2u);
  EXPECT_EQ(testkit::read_file(container_), original_);
  EXPECT_FALSE(fs::exists(rewritten_));

  report_.clear();
  ASSERT_TRUE(rewrite(replacements, files).has_value());
  EXPECT_EQ(entry(container_, "Data\\Animations\\ESam.ukx"), bigger_);
  EXPECT_FALSE(fs::exists(rewritten_));
}

// The directory bytes of a whole container held in memory.
std::span<std::uint8_t> directory_of(Bytes& file) {
  const auto archive = parse_umd_file(file).value();
  return std::span(file).subspan(archive.dir_offset, file.size() - kUmdFooterSize - archive.dir_offset);
}

// What the rewrite would give, worked out without writing, is what the rewrite writes with the
// patches and the directory edit then made to it: for rewrites and for the container as it is,
// with patches in the data, over each other, and in the directory before the edit.
TEST_F(ContainerRewrite, TheOutcomeIsWhatTheRewriteAndTheChangesAfterItGive) {
  const Bytes four = pattern(4, 40);
  const Bytes two = pattern(2, 80);
  // Renames the last entry's first letter, as the undo renames a hidden entry back.
  const ContainerDirectoryEdit rename = [](std::span<std::uint8_t> directory) -> std::expected<void, std::string> {
    const std::string_view wanted = "X\\esam.ukx";
    const auto found = find_all_pattern_offsets(
        directory, std::span(reinterpret_cast<const std::uint8_t*>(wanted.data()), wanted.size()));
    if (found.size() != 1) return std::unexpected(std::string("no such name"));
    directory[found.front()] = 'Y';
    return {};
  };
  struct Row {
    const char* name;
    std::vector<ContainerReplacement> replacements;
    std::vector<ContainerPatch> patches;
    bool edit;
  };
  const std::vector<Row> rows = {
      {"the container as it is", {}, {}, false},
      {"patches alone, the later one over the earlier", {}, {{20, four}, {22, two}}, false},
      {"a rewrite", {{"ESam.ukx", bigger_}, {"hud_1.dds", sheet_}}, {}, false},
      {"a rewrite, patches and the edit", {{"ESam.ukx", bigger_}}, {{3, four}, {400, two}}, true},
      {"the edit alone", {}, {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The real thing on a copy: the rewrite, then the patches, then the edit.
    const fs::path copy = dir_.path() / "copy" / "dynamic-pc.umd";
    fs::create_directories(copy.parent_path());
    testkit::write_file(copy, original_);
    std::vector<std::string> ignored;
    if (!row.replacements.empty()) {
      ASSERT_TRUE(rewrite_container_verified(copy, row.replacements, ignored, real_file_ops()).has_value());
    }
    Bytes want = testkit::read_file(copy);
    for (const ContainerPatch& patch : row.patches) {
      std::copy(patch.bytes.begin(), patch.bytes.end(), want.begin() + static_cast<std::ptrdiff_t>(patch.offset));
    }
    if (row.edit) {
      ASSERT_TRUE(rename(directory_of(want)).has_value());
    }

    const auto before = testkit::snapshot_tree(dir_.path());
    const auto outcome =
        container_outcome(container_, row.replacements, row.patches, row.edit ? rename : ContainerDirectoryEdit{});
    ASSERT_TRUE(outcome.has_value()) << outcome.error().text;
    EXPECT_EQ(outcome->size, want.size());
    EXPECT_EQ(outcome->sha256, sha256_hex(want));
    EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(dir_.path())), "");
  }
}

TEST_F(ContainerRewrite, AnOutcomeThatCannotBeWorkedOutSaysWhy) {
  const Bytes four = pattern(4, 40);
  const std::vector<ContainerReplacement> rewrite_esam = {{"ESam.ukx", bigger_}};
  const std::vector<ContainerReplacement> none;
  const std::uint64_t size = original_.size();
  const std::vector<ContainerPatch> past_end = {{size - 3, four}};
  const auto refusing = [](std::span<std::uint8_t>) -> std::expected<void, std::string> {
    return std::unexpected(std::string("refused"));
  };

  EXPECT_EQ(container_outcome(container_, none, past_end).error().text,
            fmt::format("4 Bytes ab Offset {} reichen ueber das Ende des Containers ({} B)", size - 3, size));
  EXPECT_EQ(container_outcome(container_, rewrite_esam, {}, refusing).error().text, "refused");
  const std::vector<ContainerReplacement> missing = {{"ESAM.UKX", bigger_}};
  EXPECT_EQ(container_outcome(container_, missing, {}).error().text, "ESAM.UKX steht nicht im Container");

  const auto absent = container_outcome(dir_.path() / "none.umd", none, {});
  ASSERT_FALSE(absent.has_value());
  EXPECT_TRUE(absent.error().read_error);
  testkit::write_text(container_, "no container");
  EXPECT_TRUE(container_outcome(container_, rewrite_esam, {}).error().text.starts_with("Kein Epic-Archiv: "));
  EXPECT_FALSE(fs::exists(rewritten_));
}

}  // namespace
}  // namespace bs
