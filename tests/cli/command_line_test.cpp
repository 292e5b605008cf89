// The command line of every command: options land in their struct, defaults stay, and a bad word
// is refused with exit status 2 naming the option and the reason; help exits 0.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// What one parse produced. An empty status means the line was accepted and the command should run;
// a value is the exit status to stop with.
struct Parsed {
  std::optional<int> status;
  cli::CommandLine line;
  std::string out, err;
};

// Runs the parser on string streams so that tests can read what it printed. The arguments start at
// the command word, without a program name, and options not given keep the defaults of a fresh
// CommandLine.
Parsed parse(const std::vector<std::string>& args) {
  Parsed p;
  std::ostringstream out, err;
  p.status = cli::parse_command_line(args, p.line, out, err);
  p.out = out.str();
  p.err = err.str();
  return p;
}

TEST(CommandLine, NoCommandPlaysWithTheDefaults) {
  const Parsed p = parse({});
  ASSERT_FALSE(p.status.has_value()) << p.err;
  EXPECT_EQ(p.line.command, cli::Command::play);
  // The seed is optional, so a seed that was not given differs from any number, 0 included.
  EXPECT_FALSE(p.line.play.seed.has_value());
  EXPECT_TRUE(p.line.play.sound);
  EXPECT_EQ(p.line.play.max_fps, platform::app::desktop::k_display_refresh_rate);
  EXPECT_EQ(p.line.play.width, 450);
}

TEST(CommandLine, PlayReadsEveryOption) {
  // Mixes the two accepted spellings, a value as the next word and a value after an equals sign.
  // The --after option needs --screenshot beside it, since it is refused alone.
  const Parsed p = parse({"play", "--seed", "7", "--screenshot", "a.png", "--after=1.5", "--ads", "fill=0.5,delay=2",
                          "--size", "360x640", "--mute", "--scene", "s.json", "--leaderboard", "http://127.0.0.1:8087",
                          "--max-fps=0", "--hidden", "--data-dir", "d"});
  ASSERT_FALSE(p.status.has_value()) << p.err;
  const auto& o = p.line.play;
  EXPECT_EQ(o.seed, 7u);
  EXPECT_EQ(o.screenshot_file, "a.png");
  EXPECT_DOUBLE_EQ(o.screenshot_after_seconds, 1.5);
  EXPECT_EQ(o.ads, "fill=0.5,delay=2");
  EXPECT_EQ(o.width, 360);
  EXPECT_EQ(o.height, 640);
  EXPECT_FALSE(o.sound);
  EXPECT_FALSE(o.visible);
  EXPECT_EQ(o.scene_file, "s.json");
  EXPECT_EQ(o.leaderboard_url, "http://127.0.0.1:8087");
  EXPECT_EQ(o.max_fps, 0);
  EXPECT_EQ(o.data_dir, "d");

  // Parsed on its own because a replay cannot be combined with --autoplay or --script, as the
  // refusal table below checks.
  const Parsed r = parse({"play", "--replay", "run.tdr"});
  ASSERT_FALSE(r.status.has_value()) << r.err;
  EXPECT_EQ(r.line.play.replay_file, "run.tdr");
}

TEST(CommandLine, SimBenchVerifyAndServeReadTheirOptions) {
  Parsed p = parse({"sim", "--seed", "7", "--dt=0.02", "--data-dir", "d", "--scene", "s.json", "x.sim"});
  ASSERT_FALSE(p.status.has_value()) << p.err;
  EXPECT_EQ(p.line.command, cli::Command::sim);
  EXPECT_EQ(p.line.sim.options.seed, 7u);
  EXPECT_FLOAT_EQ(p.line.sim.options.dt, 0.02f);
  EXPECT_EQ(p.line.sim.options.data_dir, "d");
  EXPECT_EQ(p.line.sim.options.scene_file, "s.json");
  EXPECT_EQ(p.line.sim.script, "x.sim");
  // A lone dash is taken as the script operand and stored unchanged, not rejected as an unknown
  // option. This parse gives no --dt either, so it also shows the default step.
  p = parse({"sim", "-"});
  ASSERT_FALSE(p.status.has_value()) << p.err;
  EXPECT_EQ(p.line.sim.script, "-");
  EXPECT_FLOAT_EQ(p.line.sim.options.dt, 1.0f / 60.0f);

  p = parse({"bench", "--frames", "300", "--seed", "4"});
  ASSERT_FALSE(p.status.has_value()) << p.err;
  EXPECT_EQ(p.line.bench.frames, 300);
  EXPECT_EQ(p.line.bench.seed, 4u);

  p = parse({"verify", "--max-frames", "10", "-"});
  ASSERT_FALSE(p.status.has_value()) << p.err;
  EXPECT_EQ(p.line.verify.max_frames, 10u);
  EXPECT_EQ(p.line.verify.file, "-");

  p = parse({"serve", "--listen", "127.0.0.1:1", "--listen", "0.0.0.0:0", "--db", "sqlite:/tmp/x.sqlite", "--verify-workers", "3",
             "--submissions-per-minute", "0.5", "--submission-burst", "2"});
  ASSERT_FALSE(p.status.has_value()) << p.err;
  EXPECT_EQ(p.line.serve.host, "0.0.0.0");
  EXPECT_EQ(p.line.serve.port, 0);
  EXPECT_EQ(p.line.serve.db, "sqlite:/tmp/x.sqlite");
  EXPECT_EQ(p.line.serve.verify_workers, 3);
  EXPECT_DOUBLE_EQ(p.line.serve.submissions_per_minute, 0.5);
  EXPECT_EQ(p.line.serve.submission_burst, 2);
  p = parse({"serve"});
  ASSERT_FALSE(p.status.has_value()) << p.err;
  EXPECT_EQ(p.line.serve.port, 8087);
  // Stays empty when not given, so code that reads it must handle the unset case and not expect a
  // number.
  EXPECT_FALSE(p.line.serve.submission_burst.has_value());
}

// Each bad command line exits 2, and the message names what was wrong.
TEST(CommandLine, RefusesABadWordNamingTheOptionAndTheReason) {
  // Each row pairs a command line with text its error must contain. That text is not always the
  // word typed: --after without --screenshot must name the option it lacks, and a malformed
  // address must show the expected form. Several rows test ranges, not syntax: 10x10 is well
  // formed but still refused, a --dt of 0 or 0.5 fails where 0.02 passes, and port 99999 lies
  // above 65535.
  const std::pair<std::vector<std::string>, const char*> bad[] = {
      {{"play", "--bogus"}, "--bogus"},
      {{"play", "stray"}, "stray"},
      {{"play", "--seed", "-3"}, "--seed"},
      {{"play", "--seed"}, "--seed"},
      {{"play", "--after", "2"}, "--screenshot"},
      {{"play", "--screenshot", "a.png", "--after", "x"}, "--after"},
      {{"play", "--ads", "fill=2"}, "fill"},
      {{"play", "--size", "100"}, "WIDTHxHEIGHT"},
      {{"play", "--size", "10x10"}, "WIDTHxHEIGHT"},
      {{"play", "--script="}, "--script"},
      {{"play", "--max-fps", "-1"}, "--max-fps"},
      {{"play", "--max-fps", "60.5"}, "--max-fps"},
      {{"play", "--leaderboard", "127.0.0.1:8087"}, "http://HOST:PORT"},
      {{"play", "--replay", "a.tdr", "--autoplay"}, "--autoplay"},
      {{"play", "--replay", "a.tdr", "--script", "s.sim"}, "--script"},
      {{"play", "--replay"}, "--replay"},
      {{"sim", "--dt", "0"}, "--dt"},
      {{"sim", "--dt", "0.5"}, "--dt"},
      {{"sim", "--seed", "x"}, "--seed"},
      {{"sim", "a.sim", "b.sim"}, "b.sim"},
      {{"bench", "--frames", "abc"}, "--frames"},
      {{"bench", "--frames", "0"}, "--frames"},
      {{"verify"}, "FILE"},
      {{"verify", "--max-frames", "x", "a.tdr"}, "--max-frames"},
      {{"serve", "--listen", "127.0.0.1:99999"}, "port from 0 to 65535"},
      {{"serve", "--listen", "8087"}, "HOST:PORT"},
      {{"serve", "--verify-workers", "0"}, "--verify-workers"},
      {{"serve", "--db", "mysql://x"}, "sqlite:PATH or postgresql://"},
      {{"serve", "--submissions-per-minute", "0"}, "--submissions-per-minute"},
      {{"fly"}, "fly"},
  };
  for (const auto& [args, named] : bad) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    const Parsed p = parse(args);
    // An empty status never equals a number, so a bad line that the parser accepts fails here.
    EXPECT_EQ(p.status, cli::k_exit_usage) << joined;
    EXPECT_NE(p.err.find(named), std::string::npos) << joined << "\n" << p.err;
  }
}

TEST(CommandLine, HelpListsTheCommandsAndEachCommandsOptionsWithDefaults) {
  // The element type is deduced from the first entry alone, so that one must spell it out; the
  // bare braces after it are converted to the same type.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}, {"help"}}) {
    const Parsed p = parse(args);
    // Help sets a status even though nothing went wrong, which tells the caller to exit and not go
    // on to run a command. Its text goes to the output stream, not the error stream.
    EXPECT_EQ(p.status, cli::k_exit_done);
    for (const char* command : {"play", "sim", "bench", "verify", "serve"})
      EXPECT_NE(p.out.find(command), std::string::npos) << command << "\n" << p.out;
  }
  // Help for one command works in both orders, "bench --help" and "help bench". Each row looks for
  // a default value in the text, so changing a default means updating its row here as well.
  const std::pair<std::vector<std::string>, const char*> helps[] = {
      {{"bench", "--help"}, "20000"},  {{"help", "bench"}, "20000"},
      {{"play", "--help"}, "450x800"}, {{"sim", "--help"}, "1/60"},
      {{"verify", "-h"}, "864000"},    {{"serve", "--help"}, "127.0.0.1:8087"},
  };
  for (const auto& [args, default_shown] : helps) {
    const Parsed p = parse(args);
    EXPECT_EQ(p.status, cli::k_exit_done) << args[0];
    EXPECT_NE(p.out.find(default_shown), std::string::npos) << args[0] << "\n" << p.out;
  }
}

}  // namespace
