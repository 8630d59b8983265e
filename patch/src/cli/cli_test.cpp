/*
 * Checks the command line without touching a real game, by running argument lists through
 * `run_command_line` with fake handlers and comparing the reply with what the handlers saw. A
 * table of cases covers the grammar; separate tests cover the data folder, the result file, the
 * setup result, the elevated helper and exceptions. Each run starts from a Recorder, whose
 * handlers write into its own fields, so a test sets the fields that steer the answers, runs the
 * command and then reads the records. Order is part of what is tested: a rejected command line
 * must leave no trace in the records.
 */
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>

#include "json/json.h"

namespace bs {
namespace {

// Fake handlers that record what the grammar passes on and answer with a recognisable reply.
struct Recorder {
  // Holds only the commands, the helper probe, the running check and the helper run, in the order
  // they happen. Looking up the game root, setting the environment and writing results do not
  // appear here, so expected call lists leave them out.
  std::vector<std::string> calls;
  std::map<std::string, std::string> env;
  std::vector<std::pair<std::string, int>> result_files;
  // One reply code for each setup result written; an empty list shows that the step was not
  // reached.
  std::vector<int> setup_results;
  // What the helper probe answers: false runs the command in this process, true asks for the
  // elevated helper, and an error carries a message for the reply.
  std::expected<bool, std::string> helper = false;
  bool running = false;

  // The lambdas hold a pointer to this Recorder, so it must outlive the handlers and stay where it
  // is. `helper` and `running` are read when a handler is called, not when it is made.
  CommandHandlers handlers() {
    CommandHandlers h;
    // Captured by copy in the handlers that use it, because this local is gone once the function
    // returns.
    auto ok = [](std::string what) { return CommandReply{"{\"ok\":true,\"what\":" + json_escape(what) + "}", 0}; };
    h.info = [=, this] { calls.push_back("info"); return ok("info"); };
    h.find_games = [=, this] { calls.push_back("find-games"); return CommandReply{"[]", 0}; };
    h.install = [=, this](const std::string& game, const std::optional<std::string>& take) {
      calls.push_back("install " + game + " take=" + take.value_or("-"));
      return ok("install");
    };
    h.uninstall = [=, this](const std::string& game, bool keep) {
      calls.push_back("uninstall " + game + (keep ? " keep" : ""));
      return ok("uninstall");
    };
    h.status = [=, this](const std::string& game) { calls.push_back("status " + game); return ok("status"); };
    h.verify = [=, this](const std::string& game) { calls.push_back("verify " + game); return ok("verify"); };
    h.helper_needed = [this](const std::string& game, bool removal) {
      calls.push_back("probe " + game + (removal ? " removal" : ""));
      return helper;
    };
    // The prefix makes the resolved root distinguishable from the path as typed, so a test can see
    // which of the two reached the running check.
    h.game_root = [](const std::string& game) -> std::optional<std::string> { return "root:" + game; };
    h.is_game_running = [this](const std::string& root) { calls.push_back("running? " + root); return running; };
    h.run_elevated_helper = [=, this](const std::vector<std::string>& args) {
      calls.push_back("helper " + std::to_string(args.size()));
      return ok("helper");
    };
    // Hands the reply back unchanged, since its return value becomes the reply of the whole
    // command.
    h.write_setup_result = [this](CommandReply reply) {
      setup_results.push_back(reply.code);
      return reply;
    };
    h.write_result_file = [this](const std::string& path, const CommandReply& reply) {
      result_files.emplace_back(path, reply.code);
    };
    h.set_env = [this](const std::string& name, const std::string& value) { env[name] = value; };
    return h;
  }
};

// Goes through the same function as the program, so the cases check which message is chosen, not
// the wording of the usage text around it.
std::string usage_error(std::string_view message) {
  return usage_error_reply(message).json;
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct GrammarCase {
  const char* name;
  std::vector<std::string> args;
  std::string expected_json;  // empty: any success reply
  int expected_code;
  std::vector<std::string> expected_calls;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GrammarCase. Without it a failing case is printed as raw bytes.
void PrintTo(const GrammarCase& c, std::ostream* os) { *os << c.name; }

class CommandLineGrammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(CommandLineGrammar, GivesTheExpectedReplyAndCalls) {
  const GrammarCase& c = GetParam();
  Recorder rec;
  const auto reply = run_command_line(c.args, rec.handlers());
  // Stops the test here, because the lines below dereference the reply. A case with no arguments
  // at all would fail at this point.
  ASSERT_TRUE(reply.has_value());
  if (!c.expected_json.empty()) {
    EXPECT_EQ(reply->json, c.expected_json);
  }
  EXPECT_EQ(reply->code, c.expected_code);
  EXPECT_EQ(rec.calls, c.expected_calls);
}

const std::string kMissingGame = usage_error("--game <path> is missing.");
const std::string kExactlyOne = usage_error("Exactly one command is needed.");

// Several cases pin the order of the checks. An unknown option wins over everything else. Commands
// are then counted by distinct name wherever they stand: `--info --info` is one, while `--status
// --game --verify` is two, even though --verify sits where a path belongs. Only then is --game
// read, and only its first occurrence: `--game --game B` has no value, and B is not used.
// --find-games replies before that step, so a bare --game does not disturb it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineGrammar,
    ::testing::Values(
        GrammarCase{"SingleEmptyArgument", {""}, kExactlyOne, 1, {}},
        GrammarCase{"InfoTwiceIsOneCommand", {"--info", "--info"}, "", 0, {"info"}},
        GrammarCase{"TwoCommands", {"--install", "--status", "--game", "X"}, kExactlyOne, 1, {}},
        GrammarCase{"GameWithoutValue", {"--status", "--game"}, kMissingGame, 1, {}},
        GrammarCase{"GameFollowedByOption", {"--status", "--game", "--keep-saves"}, kMissingGame, 1, {}},
        GrammarCase{"CommandCountComesFirst", {"--status", "--game", "--verify"}, kExactlyOne, 1, {}},
        GrammarCase{"EmptyGamePathPassedOn", {"--status", "--game", ""}, "", 0, {"status "}},
        GrammarCase{"FirstGameCounts", {"--status", "--game", "A", "--game", "B"}, "", 0, {"status A"}},
        GrammarCase{"FirstGameWithoutValue", {"--status", "--game", "--game", "B"}, kMissingGame, 1, {}},
        GrammarCase{"UnknownOptionWins", {"--install", "--game", "G", "--bogus"},
                    usage_error("Unknown command --bogus."), 1, {}},
        GrammarCase{"SnapshotNotFirst", {"--info", "--snapshot"}, usage_error("Unknown command --snapshot."), 1, {}},
        GrammarCase{"DoubleDashAloneIsAnOption", {"--info", "--"}, usage_error("Unknown command --."), 1, {}},
        GrammarCase{"SingleDashIsAValue", {"--verify", "--game", "-"}, "", 0, {"verify -"}},
        GrammarCase{"NoCommand", {"--game", "G"}, kExactlyOne, 1, {}},
        GrammarCase{"FindGamesIgnoresGame", {"--find-games", "--game"}, "[]", 0, {"find-games"}},
        GrammarCase{"InstallTakesSettings", {"--install", "--game", "G", "--take-settings", "T"}, "", 0,
                    {"probe G", "install G take=T"}},
        GrammarCase{"InstallWithoutTakeSettings", {"--install", "--game", "G", "--keep-settings"}, "", 0,
                    {"probe G", "install G take=-"}},
        GrammarCase{"UninstallKeepSettings", {"--uninstall", "--keep-settings", "--game", "G"}, "", 0,
                    {"probe G removal", "uninstall G keep"}},
        GrammarCase{"ElevatedSkipsProbe", {"--uninstall", "--game", "G", "--elevated"}, "", 0, {"uninstall G"}},
        GrammarCase{"KeepSavesAccepted", {"--status", "--keep-saves", "--game", "G"}, "", 0, {"status G"}}),
    [](const ::testing::TestParamInfo<GrammarCase>& info) { return std::string(info.param.name); });

TEST(CommandLine, NoArgumentsSelectsTheWindow) {
  Recorder rec;
  EXPECT_FALSE(run_command_line({}, rec.handlers()).has_value());
}

TEST(CommandLine, UsageErrorNamesTheWholeUsageText) {
  Recorder rec;
  const auto reply = run_command_line({"--status", "--game"}, rec.handlers());
  // Spelled out in full, unlike the other usage errors, so that a change to the usage text shows
  // up here.
  EXPECT_EQ(reply->json,
            "{\"ok\":false,\"code\":1,\"error\":\"--game <path> is missing. Commands: --info | --find-games | "
            "--install --game <path> [--take-settings <folder>] | --uninstall --game <path> [--keep-settings] "
            "[--keep-saves] | --status "
            "--game <path> | --verify --game <path>\"}");
}

TEST(CommandLine, DataDirIsSetOnlyAfterAllOptionsPassed) {
  {
    Recorder rec;
    // Without --elevated these lines would be refused before --data-dir is read, so each block
    // passes it. Here --bogus ends the run first and D is not set.
    run_command_line({"--data-dir", "D", "--bogus", "--info", "--elevated"}, rec.handlers());
    EXPECT_TRUE(rec.env.empty());
  }
  {
    Recorder rec;
    // --info follows the option directly, so it is not taken as the folder, yet it still counts as
    // the command and runs.
    run_command_line({"--data-dir", "--info", "--elevated"}, rec.handlers());
    EXPECT_TRUE(rec.env.empty());
    EXPECT_EQ(rec.calls, std::vector<std::string>{"info"});
  }
  {
    Recorder rec;
    // An empty string is a value, unlike a missing one. The variable is set before the missing
    // --game is noticed.
    run_command_line({"--data-dir", "", "--status", "--elevated"}, rec.handlers());  // set even though the command fails
    EXPECT_EQ(rec.env, (std::map<std::string, std::string>{{"BRISCA_SPINDLE_DATA", ""}}));
  }
}

TEST(CommandLine, ResultFileWrittenForEveryReplyWithAFollowingArgument) {
  {
    Recorder rec;
    run_command_line({"--info", "--elevated", "--result-file", "R"}, rec.handlers());
    EXPECT_EQ(rec.result_files, (std::vector<std::pair<std::string, int>>{{"R", 0}}));
  }
  {
    Recorder rec;  // the value is taken even when it looks like an option
    // The argument does double duty: it is the command that runs and, read again afterwards, the
    // path of the result file. This differs from --data-dir, which refuses a value that looks like
    // an option.
    run_command_line({"--elevated", "--result-file", "--info"}, rec.handlers());
    EXPECT_EQ(rec.result_files, (std::vector<std::pair<std::string, int>>{{"--info", 0}}));
  }
  {
    Recorder rec;  // usage errors too
    // The file is written after the reply is formed, whatever the reply says, so a usage error
    // arrives with code 1.
    run_command_line({"--bogus", "--elevated", "--result-file", "R"}, rec.handlers());
    EXPECT_EQ(rec.result_files, (std::vector<std::pair<std::string, int>>{{"R", 1}}));
  }
  {
    Recorder rec;
    run_command_line({"--info", "--elevated", "--result-file"}, rec.handlers());
    EXPECT_TRUE(rec.result_files.empty());
  }
}

// The result file and the data folder are the elevated run's own: handed to any other run they
// would overwrite an unrelated file or send the removal of the settings into another folder.
TEST(CommandLine, InternalOptionsOnlyWithTheElevatedRun) {
  // No row has --elevated. The last one puts --data-dir first on purpose: the reply still names
  // --result-file, because the check follows its own order and not that of the arguments.
  const struct {
    std::vector<std::string> args;
    std::string option;  // the one the reply names: --result-file is looked at first
  } rows[] = {
      {{"--status", "--game", "G", "--result-file", "C:\\Docs\\notes.txt"}, "--result-file"},
      {{"--uninstall", "--game", "G", "--data-dir", "C:\\Other"}, "--data-dir"},
      {{"--info", "--data-dir", "D", "--result-file", "R"}, "--result-file"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[0]);
    Recorder rec;
    const auto reply = run_command_line(row.args, rec.handlers());
    EXPECT_EQ(*reply, usage_error_reply(row.option + " is only for the program's own elevated run."));
    // The refusal comes before the environment is set and before any handler runs. Even the
    // uninstall row leaves no setup result.
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_TRUE(rec.result_files.empty());
    EXPECT_TRUE(rec.env.empty());
    EXPECT_TRUE(rec.setup_results.empty());
  }
}

TEST(CommandLine, SetupResultOnlyAfterInstallAndUninstall) {
  Recorder rec;
  // Neither reading command may add a setup result, which is checked before the two changing
  // commands run on the same Recorder.
  run_command_line({"--status", "--game", "G"}, rec.handlers());
  run_command_line({"--info"}, rec.handlers());
  EXPECT_TRUE(rec.setup_results.empty());
  run_command_line({"--install", "--game", "G"}, rec.handlers());
  run_command_line({"--uninstall", "--game", "G", "--elevated"}, rec.handlers());
  // The install ran after a probe that answered false, the removal without a probe; both end with
  // code 0.
  EXPECT_EQ(rec.setup_results, (std::vector<int>{0, 0}));
}

TEST(CommandLine, HelperRunPaths) {
  {
    Recorder rec;
    // A failed probe ends the command with the probe's own message and code 1, and still counts as
    // a finished install for the setup result.
    rec.helper = std::unexpected(std::string("No game here."));
    const auto reply = run_command_line({"--install", "--game", "G"}, rec.handlers());
    EXPECT_EQ(reply->json, error_reply(1, "No game here.").json);
    EXPECT_EQ(rec.setup_results, std::vector<int>{1});
  }
  {
    Recorder rec;
    rec.helper = true;
    rec.running = true;
    const auto reply = run_command_line({"--install", "--game", "G"}, rec.handlers());
    EXPECT_EQ(reply->code, 3);
    EXPECT_EQ(reply->json,
              "{\"ok\":false,\"code\":3,\"error\":\"The game is still running. Close it and try again.\"}");
    // The running check gets the resolved root, and a running game ends the command before the
    // helper starts.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"probe G", "running? root:G"}));
  }
  {
    Recorder rec;
    rec.helper = true;
    const auto reply = run_command_line({"--uninstall", "--game", "G", "--keep-saves"}, rec.handlers());
    EXPECT_EQ(reply->code, 0);
    // The helper receives the whole argument list, here four entries, and the removal does not
    // also run in this process.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"probe G removal", "running? root:G", "helper 4"}));
  }
}

// A command that ends by an exception (out of memory above all) answers with a code-1 failure,
// never with the runtime's abort and its exit code 3, and the install still leaves its setup
// result and result file.
TEST(CommandLine, AnExceptionIsACodeOneReplyNeverTheRunningGame) {
  const struct {
    const char* name;
    // A function rather than a stored exception, so that each row can throw a different type,
    // including one that is not a std::exception.
    std::function<void()> raise;
    std::string error;
  } rows[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, std::string(kOutOfMemoryMessage)},
      {"a standard exception", [] { throw std::runtime_error("broken"); },
       fmt::format(kUnexpectedErrorMessage, "broken")},
      {"anything else", [] { throw 7; }, fmt::format(kUnexpectedErrorMessage, "unknown")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Recorder rec;
    CommandHandlers h = rec.handlers();
    // Replaces only this handler; the others still record into `rec`. The empty reply after the
    // throw is there just to satisfy the return type.
    h.install = [&](const std::string&, const std::optional<std::string>&) -> CommandReply {
      row.raise();
      return {};
    };
    h.verify = [&](const std::string&) -> CommandReply {
      row.raise();
      return {};
    };
    // --elevated does two jobs: it skips the helper probe, so the install handler is called
    // directly, and it allows the result file.
    const auto reply = run_command_line({"--install", "--game", "G", "--elevated", "--result-file", "R"}, h);
    EXPECT_EQ(*reply, error_reply(kCodeFailure, row.error));
    EXPECT_EQ(rec.setup_results, std::vector<int>{kCodeFailure});
    EXPECT_EQ(rec.result_files, (std::vector<std::pair<std::string, int>>{{"R", kCodeFailure}}));
    // The same conversion applies to a command that only reads, which takes another path through
    // the dispatcher and leaves no setup result.
    EXPECT_EQ(run_command_line({"--verify", "--game", "G"}, h), error_reply(kCodeFailure, row.error));
  }
}

TEST(OptionValue, FollowsTheFirstOccurrenceOnly) {
  // The first --game is followed by --x and so has no value; the search does not go on to the
  // second one, which has B.
  const std::vector<std::string> args = {"--game", "--x", "--game", "B"};
  EXPECT_EQ(option_value(args, "--game"), std::nullopt);
  // A single dash is too short to be an option and counts as a value, as does the empty string
  // below.
  EXPECT_EQ(option_value({"--game", "-"}, "--game"), "-");
  EXPECT_EQ(option_value({"--game", ""}, "--game"), "");
  EXPECT_EQ(option_value({"--game"}, "--game"), std::nullopt);
  EXPECT_EQ(option_value({"--other"}, "--game"), std::nullopt);
}

}  // namespace
}  // namespace bs
