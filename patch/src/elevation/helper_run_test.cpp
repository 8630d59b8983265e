/*
 * Checks quoting, argument rebuilding, result-file names and parsing one by one, then whole helper
 * runs with FakeHelper in place of the launch. FakeHelper splits the parameter line with the
 * platform's splitter and writes a prepared text to the path after --result-file, so quoting,
 * argument order and reading back are exercised together. Those runs use a TempDir as their
 * temporary folder, and counting its files shows whether the result file was removed.
 */
#include "elevation/helper_run.h"

#include <gtest/gtest.h>

#include "elevation/result_files.h"
#include "platform/platform.h"
#include "testkit/files.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

// The rows pin down when backslashes count. A path ending in one stays bare if it has no blank,
// but once quotes are needed a final run is doubled. Two backslashes before a quote become five,
// while a run in front of a blank is left alone.
TEST(QuoteCommandArg, QuotesOnlyWhatNeedsIt) {
  const struct {
    std::string in, out;
  } cases[] = {
      {R"(C:\Games\)", R"(C:\Games\)"},
      {R"(a b\)", R"("a b\\")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {"", R"("")"},
      {"plain", "plain"},
      {"tab\there", "\"tab\there\""},
      {R"(C:\Program Files\Game)", R"("C:\Program Files\Game")"},
      {R"(a\\"b)", R"("a\\\\\"b")"},
      {R"(x\\ y\\)", R"("x\\ y\\\\")"},
      {R"(q")", R"("q\"")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_command_arg(c.in), c.out) << c.in;
}

TEST(QuoteCommandArg, TheWindowsSplittingGivesTheTextsBack) {
  const std::vector<std::string> args = {
      "", "a", "a b", R"(C:\Games\)", R"(a b\)", R"(say "hi")", R"(\\server\share\x y\)", R"(\")", R"(a\\\"b c)",
      "\t", "Z:\\tmp\\Spiel mit Leerzeichen\\", "ümlaut ß"};
  std::string line;
  for (const std::string& arg : args) {
    // The first text is empty but quotes to two double quotes, so the line is no longer empty and
    // the second text still gets its separator.
    if (!line.empty()) line.push_back(' ');
    line += quote_command_arg(arg);
  }
  EXPECT_EQ(platform::split_command_line(line), args) << line;
}

TEST(HelperArguments, DropsTheHelperOptionsAndAppendsFreshOnes) {
  const std::vector<std::string> args = {"--install", "--game", R"(C:\Program Files\Game)", "--data-dir",
                                         "X",         "--result-file", "R"};
  const auto out = helper_arguments(args, path_from_utf8("T/result.txt"), path_from_utf8("U"));
  // The old data folder X and result file R are gone with their options. The expected path goes
  // through the same conversion as the code's, so its spelling need not be known here.
  const std::vector<std::string> want = {"--install", "--game", R"(C:\Program Files\Game)", "--elevated",
                                         "--result-file", path_to_utf8(path_from_utf8("T/result.txt")), "--data-dir",
                                         "U"};
  EXPECT_EQ(out, want);

  // The value after a dropped option goes whatever it is, also another option.
  const auto odd = helper_arguments({"--uninstall", "--elevated", "--data-dir", "--game", "g", "--result-file"},
                                    path_from_utf8("r"), std::nullopt);
  // "--data-dir" takes "--game" away as its value and leaves "g" behind. The final "--result-file"
  // has no value to take, and without a data folder no "--data-dir" is appended.
  const std::vector<std::string> want_odd = {"--uninstall", "g", "--elevated", "--result-file", "r"};
  EXPECT_EQ(odd, want_odd);
}

TEST(HelperResultFile, NameHoldsProcessSequenceAndLowTimeBits) {
  // Masking to 32 bits drops the leading 1 of 0x12345abcd. In the next case the low 32 bits are
  // all zero, which prints as a single 0 because the number is not padded.
  EXPECT_EQ(helper_result_file_name(4242, 0, 0x1'2345'abcdULL), "brisca-spindle_helper_4242_0_2345abcd.txt");
  EXPECT_EQ(helper_result_file_name(7, 12, 0x5'0000'0000ULL), "brisca-spindle_helper_7_12_0.txt");
}

// The first four rows are accepted, the others refused. The "+3" row expects code 3 although its
// JSON says 1: the code comes from the first line, and the number inside the JSON is not compared
// with it.
TEST(HelperResultFile, ParseIsStrict) {
  const std::string ok = R"({"ok":true,"notes":[]})";
  const std::string fail = R"({"ok":false,"code":1,"error":"x"})";
  const struct {
    std::string text;
    std::optional<CommandReply> want;
  } cases[] = {
      {"\xEF\xBB\xBF" "0\r\n" + ok + "\r\n", CommandReply{ok, 0}},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" "0\n" + ok, CommandReply{ok, 0}},
      {"  1 \r\n  " + fail + " \r\n", CommandReply{fail, 1}},
      {"+3\n" + fail, CommandReply{fail, 3}},
      {"0\r\n" + fail + "\r\n", std::nullopt},  // code 0 needs {"ok":true
      {"1\r\n" + ok + "\r\n", std::nullopt},    // and every other code must not have it
      {"7\r\n" + fail + "\r\n", std::nullopt},
      {"-1\r\n" + fail + "\r\n", std::nullopt},
      {"0 " + ok, std::nullopt},  // no line feed
      {"", std::nullopt},
      {"0\r\n\r\n", std::nullopt},
      {"x\n" + fail, std::nullopt},
      {"1.0\n" + fail, std::nullopt},
      {"+-1\n" + fail, std::nullopt},
      {"99999999999\n" + fail, std::nullopt},
      {"1\n" + fail + " trailing", std::nullopt},
      {"1\n[1]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_helper_result(c.text), c.want) << c.text;
}

// A launcher that plays the helper: it checks what it was given and leaves a result file.
struct FakeHelper {
  // The verb and parameters record the latest launch; the result text and outcome are set by the
  // test beforehand. An unexpected outcome plays a start that failed.
  std::string verb;
  std::string parameters;
  std::string result_text;
  std::expected<std::uint32_t, std::uint32_t> outcome = 0u;

  HelperEnvironment environment(const testkit::TempDir& temp) {
    HelperEnvironment env;
    env.executable = temp.path() / "BriscaSpindle.exe";
    env.temp_folder = temp.path();
    env.process_id = 99;
    // The lambda holds a pointer to this object, so the FakeHelper must outlive the environment.
    // In return, a test can change the text or outcome between runs without building a new
    // environment.
    env.launch = [this](std::string_view v, const std::filesystem::path&, std::string_view p)
        -> std::expected<std::uint32_t, std::uint32_t> {
      verb = v;
      parameters = p;
      const auto args = platform::split_command_line(p);
      // Stopping one short of the end keeps the read of the following argument in range.
      for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--result-file") testkit::write_text(path_from_utf8(args[i + 1]), result_text);
      }
      // The file is written even when the outcome is a failed start, so that path has something to
      // clean up as well.
      return outcome;
    };
    return env;
  }
};

std::size_t files_in(const std::filesystem::path& folder) {
  // A default-constructed directory_iterator is the end of the listing; entries in subfolders are
  // not counted.
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(RunElevatedHelper, GivesTheHelpersReplyAndRemovesTheResultFile) {
  testkit::TempDir temp;
  FakeHelper helper;
  helper.result_text = "\xEF\xBB\xBF" "0\r\n{\"ok\":true,\"notes\":[]}\r\n";
  HelperEnvironment env = helper.environment(temp);
  env.data_dir = path_from_utf8("D:\\user data");
  const CommandReply reply = run_elevated_helper({"--install", "--game", "C:\\My Game", "--result-file", "R"}, env);
  EXPECT_EQ(reply, (CommandReply{R"({"ok":true,"notes":[]})", 0}));
  EXPECT_EQ(helper.verb, "runas");
  const auto args = platform::split_command_line(helper.parameters);
  // Three arguments of the command, the marker, two for the result file and two for the data
  // folder make eight. The passed "--result-file R" is not among them.
  ASSERT_EQ(args.size(), 8u);
  EXPECT_EQ(args[2], "C:\\My Game");
  EXPECT_EQ(args[3], "--elevated");
  EXPECT_TRUE(args[5].find("brisca-spindle_helper_99_") != std::string::npos) << args[5];
  EXPECT_EQ(args[7], "D:\\user data");
  EXPECT_EQ(files_in(temp.path()), 0u);
}

TEST(RunElevatedHelper, EveryFailureIsACodeOneReply) {
  testkit::TempDir temp;
  FakeHelper helper;
  HelperEnvironment env = helper.environment(temp);
  env.no_uac = true;

  // Code 0 contradicts "ok":false, so the file counts as no result and the exit code is reported
  // instead. Its value is the largest 32-bit one and must print unsigned.
  helper.result_text = "0\r\n{\"ok\":false}\r\n";
  helper.outcome = 4294967295u;
  EXPECT_EQ(run_elevated_helper({"--uninstall", "--game", "g"}, env),
            error_reply(1, "The helper with administrator rights ended without a result (exit code 4294967295). "
                           "Check the installation: --verify, or INSTALL once more."));
  EXPECT_EQ(helper.verb, "open");

  helper.outcome = std::unexpected(1223u);
  EXPECT_EQ(run_elevated_helper({"--uninstall", "--game", "g"}, env),
            error_reply(1, "Administrator rights were declined; nothing was changed."));
  helper.outcome = std::unexpected(2u);
  EXPECT_EQ(run_elevated_helper({"--uninstall", "--game", "g"}, env),
            error_reply(1, "The launcher could not be started with administrator rights (Windows error 2). "
                           "Nothing was changed."));
  EXPECT_EQ(files_in(temp.path()), 0u);

  // The earlier launches left text here. Once it is cleared, an empty string after the next two
  // runs proves that the launcher was not called.
  helper.parameters.clear();
  EXPECT_EQ(run_elevated_helper({"--install", "--game", "g", "--elevated"}, env),
            error_reply(1, "This game folder cannot be written, even with administrator rights. Nothing was changed."));
  env.executable.reset();
  EXPECT_EQ(run_elevated_helper({"--install", "--game", "g"}, env),
            error_reply(1, "The launcher could not find its own file to start it with administrator rights. "
                           "Nothing was changed."));
  EXPECT_EQ(helper.parameters, "");  // neither started anything

  // A fresh environment brings back the executable reset above, so the run gets as far as creating
  // its file, which fails in the missing folder.
  env = helper.environment(temp);
  env.temp_folder = temp.path() / "missing";
  const CommandReply reply = run_elevated_helper({"--install", "--game", "g"}, env);
  // The system's wording between these two pieces can vary, so only the program's own text is
  // compared.
  EXPECT_TRUE(reply.json.find("could not be created: ") != std::string::npos) << reply.json;
  EXPECT_TRUE(reply.json.find(". Nothing was changed.") != std::string::npos) << reply.json;
}

TEST(RunElevatedHelper, TwoRunsNeverShareAResultFile) {
  testkit::TempDir temp;
  FakeHelper helper;
  helper.result_text = "1\n{\"ok\":false,\"code\":1,\"error\":\"e\"}";
  const HelperEnvironment env = helper.environment(temp);
  run_elevated_helper({"--install", "--game", "g"}, env);
  // Index 5 is the result path: three command arguments, the marker and the option name come
  // before it. The process id is fixed at 99, so the sequence number has to keep the names apart.
  const std::string first = platform::split_command_line(helper.parameters)[5];
  run_elevated_helper({"--install", "--game", "g"}, env);
  EXPECT_NE(platform::split_command_line(helper.parameters)[5], first);
}

}  // namespace
}  // namespace bs
