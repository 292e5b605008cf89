// `tapdrift sim` run in-process: exact output, the exit status of each kind of failure and fault
// of the language, the loader's faults through `launch`, options, seeds, the data folder, and the
// tables modules extend.
#include "platform/sim/sim_script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/core/reflect.h"
#include "host/host.h"
#include "platform/sim/sim_main.h"
#include "platform/sim/sim_registry.h"

using namespace platform::sim;

namespace {

// Runs whole scripts through run_script and compares printed text, error text and exit status with
// exact expectations. The helper run fills in the sample scene when a test names none, so a case
// can be just a script and its expected strings. Scripts stop at three points, each with its own
// table: while being read, while a line is carried out, and when a check turns out false. Later
// tests cover seeds, the data folder, sim_main, and a probe command, name root and launch hook
// registered at start-up. The last test drives host::Host directly.
const std::string k_fixture = std::string(TAPDRIFT_TESTS_DIR) + "/fixtures/sample.json";

struct SimRun {
  int status;
  std::string out, err;
};

// The options come in by value, so filling in the scene here leaves the caller's copy as it was. A
// test that sets scene_file keeps its own file, as the bad-scene and probe-component tests do.
// Output and errors go to separate streams, so a test can tell printed values from fault messages.
SimRun run(const std::string& script, host::HostOptions options = {}) {
  if (options.scene_file.empty()) options.scene_file = k_fixture;
  std::ostringstream out, err;
  const int status = run_script(options, script, out, err);
  return {status, out.str(), err.str()};
}

// Makes an empty folder under gtest's temporary directory, first deleting what an earlier run left
// there. Each caller needs a name of its own, because a second call with the same name wipes the
// first folder. The folder stays on disk after the test.
std::filesystem::path temp_dir(const std::string& name) {
  auto dir = std::filesystem::path(::testing::TempDir()) / ("sim_script_test_" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// One comparison of the whole output fixes the order of prints, logs and checks. An expect prints
// the value it saw even when it holds, hence the SampleSpinner.speed=90 line. The four frames last
// about 0.067 s, longer than the 0.04 s set for the spin, so its log comes before the next print.
TEST(SimScript, PrintsAndLogsInOrder) {
  const SimRun r = run(R"(
launch                      # the sample scene
print frame SampleSpinner.label SampleSpinner.tint SampleSpinner.glow SampleSpinner.spawn_offset
press SampleSpinner.Spin
set SampleSpinner.spin_seconds 0.04
frames 4
print SampleSpinner.counter SampleSpinner.target object:Nowhere pref:sample_launches pref:nothing
expect SampleSpinner.speed == 90
tap
frames 1
print SampleCounter.ticks time timeScale object:Counter.childCount
)");
  EXPECT_EQ(r.status, k_sim_ok) << r.err;
  // The time is five steps (4 frames, then 1) of 1/60 held as a float, about 0.0166666675 each,
  // which gives 0.0833333377 and not 0.0833333333. A missing object prints null and a missing
  // preference prints absent, so the two can be told apart.
  EXPECT_EQ(r.out,
            "frame=0\n"
            "SampleSpinner.label=\"Gameplay\"\n"
            "SampleSpinner.tint=(230, 32, 32, 255)\n"
            "SampleSpinner.glow=(0.5, 0.25, 1, 1)\n"
            "SampleSpinner.spawn_offset=(2, 0, 0)\n"
            "log: spin done\n"
            "SampleSpinner.counter=Counter\n"
            "SampleSpinner.target=Arm\n"
            "object:Nowhere=null\n"
            "pref:sample_launches=2\n"
            "pref:nothing=absent\n"
            "SampleSpinner.speed=90\n"
            "log: tap 1\n"
            "SampleCounter.ticks=105\n"
            "time=0.08333333767950535\n"
            "timeScale=1\n"
            "object:Counter.childCount=0\n");
  EXPECT_EQ(r.err, "");
}

// k_sim_failed means that the script was sound but a check did not hold. The two tests after this
// one cover scripts that end with k_sim_bad instead.
TEST(SimScript, FailedChecksExitWithOneNamingTheLineAndTheValueSeen) {
  const std::pair<const char*, const char*> cases[] = {
      {"launch\nframes 3\nexpect SampleCounter.ticks == 4\nframes 1\n",
       "tapdrift sim: line 3: expect SampleCounter.ticks == 4: failed (seen SampleCounter.ticks=3)\n"},
      {"launch\n\n# waits\nuntil SampleCounter.ticks > 100 within 10\n",
       "tapdrift sim: line 4: until SampleCounter.ticks > 100: not reached within 10 frames (seen "
       "SampleCounter.ticks=10)\n"},
      {"launch\nexpect pref:sample_taps == 0\n",
       "tapdrift sim: line 2: expect pref:sample_taps == 0: failed (seen pref:sample_taps=absent)\n"},
      {"launch\nexpect object:Gone.position == (0, 0, 0)\n",
       "tapdrift sim: line 2: expect object:Gone.position == (0, 0, 0): failed (seen object:Gone.position=null)\n"},
      {"launch\nexpect SampleSpinner.label == \"gameplay\"\n",
       "tapdrift sim: line 2: expect SampleSpinner.label == \"gameplay\": failed (seen "
       "SampleSpinner.label=\"Gameplay\")\n"},
      {"launch\nset timeScale 0\nseconds 1\n",
       "tapdrift sim: line 3: seconds: no game time passed in 6000 frames (the time scale is 0)\n"},
  };
  for (auto& [script, message] : cases) {
    const SimRun r = run(script);
    EXPECT_EQ(r.status, k_sim_failed) << script;
    EXPECT_EQ(r.err, message) << script;
  }
  // The failing line still prints what it saw, and nothing after it runs.
  const SimRun r = run("launch\nexpect frame == 1\nprint frame\n");
  // The expect leaves one frame=0 line; had the print after it run as well, there would be two.
  EXPECT_EQ(r.out, "frame=0\n");
}

TEST(SimScript, BadLinesExitWithTwoBeforeAnythingRuns) {
  // Each line here can be turned down from its words and the registered classes alone, without a
  // scene. 3000000000 is above the 32-bit maximum 2147483647, and 18446744073709551616 is 2 to the
  // power 64, one more than an unsigned 64-bit index can hold. A within with no word after it is
  // taken as part of the value, so its message differs from the one for "within x".
  const std::pair<const char*, const char*> cases[] = {
      {"fram 3", "line 1: unknown command \"fram\""},
      {"launch now", "line 1: launch takes no words"},
      {"frames", "line 1: expected: frames N (a whole number)"},
      {"frames -1", "line 1: expected: frames N (a whole number)"},
      {"frames 2.5", "line 1: expected: frames N (a whole number)"},
      {"seconds soon", "line 1: expected: seconds T (game seconds, a number from 0)"},
      {"until frame == 3 within", "line 1: the value \"3 within\": unexpected \"within\" after the value"},
      {"until frame == 3 within x", "line 1: within needs a whole number of frames"},
      {"tap 1", "line 1: expected: tap [X Y]"},
      {"back 2", "line 1: back takes no words"},
      {"press SampleSpinner", "line 1: expected: press Class.Operation"},
      {"press Nope.Spin", "line 1: unknown class \"Nope\""},
      {"press SampleSpinner.Jump", "line 1: SampleSpinner has no operation \"Jump\""},
      {"pref set k 1.5", "line 1: expected: pref set KEY VALUE (a 32-bit integer)"},
      {"pref set k 3000000000", "line 1: expected: pref set KEY VALUE (a 32-bit integer)"},
      {"pref get k", "line 1: expected: pref set KEY VALUE (a 32-bit integer)"},
      {"print", "line 1: expected: print NAME ..."},
      {"print Nope.x", "line 1: Nope.x: unknown class \"Nope\""},
      {"print SampleSpinner", "line 1: SampleSpinner: a class needs a field: SampleSpinner.FIELD"},
      {"print SampleSpinner.sped", "line 1: SampleSpinner.sped: SampleSpinner has no field or property \"sped\""},
      {"print SampleSpinner.target.postion", "line 1: SampleSpinner.target.postion: unknown property \"postion\""},
      {"print SampleSpinner.spawned[x]", "line 1: SampleSpinner.spawned[x]: expected [INDEX] with a whole number"},
      {"print SampleSpinner.spawned[99999999999999999999999]",
       "line 1: SampleSpinner.spawned[99999999999999999999999]: the index 99999999999999999999999 is too large"},
      {"print object:Spinner.child[18446744073709551616]",
       "line 1: object:Spinner.child[18446744073709551616]: the index 18446744073709551616 is too large"},
      {"print object:Spinner.child", "line 1: object:Spinner.child: .child needs an index: .child[I]"},
      {"print object:", "line 1: object:: object: needs a name"},
      {"print pref:", "line 1: pref:: pref: needs a key"},
      {"print time.x", "line 1: time.x: time takes no steps"},
      {"expect frame = 3", "line 1: unknown comparison \"=\" (use == != < <= > >=)"},
      {"expect frame ==", "line 1: expected: expect NAME OP VALUE"},
      {"expect frame == (1, 2", "line 1: the value \"(1, 2\": missing )"},
      {"expect SampleSpinner.label == \"open", "line 1: a text is missing its closing quote"},
      {"set frame 3", "line 1: frame cannot be written"},
      {"set SampleSpinner.speed", "line 1: expected: set NAME VALUE"},
      // The whole script is read first: the bad last line stops it before the first runs.
      {"launch\nprint frame\nframes x", "line 3: expected: frames N (a whole number)"},
  };
  for (auto& [script, message] : cases) {
    const SimRun r = run(script);
    EXPECT_EQ(r.status, k_sim_bad) << script;
    EXPECT_EQ(r.err, std::string("tapdrift sim: ") + message + "\n") << script;
    // The last case has a valid launch and print ahead of its bad line, so empty output shows that
    // the print did not run.
    EXPECT_EQ(r.out, "") << script;
  }
}

TEST(SimScript, LinesThatCannotBeCarriedOutExitWithTwo) {
  // These lines read well and fail only when carried out. Whether .count applies, for instance,
  // depends on the kind of value the field holds. At 1/60 s a frame, 9223372036854775807 frames
  // would last about 1.5e17 s, and 999999999999 + 2 is one past 1e12, so both are turned down.
  const std::pair<const char*, const char*> cases[] = {
      {"frames 1", "line 1: there is no application yet: `launch` first"},
      {"tap", "line 1: there is no application yet: `launch` first"},
      {"launch\nprint SampleSpinner.speed.count",
       "line 2: SampleSpinner.speed.count: .count does not apply to a float"},
      {"launch\nprint SampleSpinner.spawned.name",
       "line 2: SampleSpinner.spawned.name: .name does not apply to a list "
       "(it has [I] and .count)"},
      {"launch\nprint SampleSpinner.speed[0]", "line 2: SampleSpinner.speed[0]: [0] needs a list, got float"},
      {"launch\nprint SampleSpinner.tint.x", "line 2: SampleSpinner.tint.x: a colour has no part \"x\""},
      {"launch\nexpect SampleSpinner.label == 5",
       "line 2: SampleSpinner.label == 5: a text compares with a text in "
       "double quotes"},
      {"launch\nexpect SampleSpinner.spinning < true",
       "line 2: SampleSpinner.spinning < true: a bool has no order; use "
       "== or !="},
      {"launch\nset SampleSpinner.speed \"fast\"", "line 2: set SampleSpinner.speed: expected a number, got text"},
      {"launch\nset SampleSpinner.target Nowhere",
       "line 2: set SampleSpinner.target: no object \"Nowhere\" in the scene "
       "(write texts in double quotes)"},
      {"launch\nset SampleSpinner.spawned[0] null",
       "line 2: set SampleSpinner.spawned[0]: only a field or property can "
       "be written, not an element or a child"},
      {"launch\nset object:Spinner.childCount 3",
       "line 2: set object:Spinner.childCount: the object property childCount "
       "cannot be written"},
      {"launch\nset object:Nowhere.active true",
       "line 2: set object:Nowhere.active: object:Nowhere is null: there is "
       "nothing to write"},
      {"set SampleSpinner.speed 3", "line 1: set SampleSpinner.speed: there is no SampleSpinner in the scene"},
      {"press SampleSpinner.Spin", "line 1: there is no application yet: `launch` first"},
      // The clock jumps forward only.
      {"launch\nset time 5\nset time 4", "line 3: set time: the time is a number of seconds from now (5) to 1e+12"},
      {"launch\nset time \"later\"", "line 2: set time: the time is a number of seconds from now (0) to 1e+12"},
      // `seconds` and `frames` stop where `set time` does, before running a frame.
      {"launch\nseconds 1e13", "line 2: seconds: 1e+13 s would take the clock past 1e+12 s (it is at 0)"},
      {"launch\nset time 999999999999\nseconds 2",
       "line 3: seconds: 2 s would take the clock past 1e+12 s (it is at 999999999999)"},
      {"launch\nframes 9223372036854775807",
       "line 2: frames: 9223372036854775807 frames would take the clock past 1e+12 s (it is at 0)"},
  };
  for (auto& [script, message] : cases) {
    const SimRun r = run(script);
    EXPECT_EQ(r.status, k_sim_bad) << script;
    EXPECT_EQ(r.err, std::string("tapdrift sim: ") + message + "\n") << script;
  }
}

// The loader's message names the file, then the object, component and field where it has them. The
// script puts its own line number and the word launch in front.
TEST(SimScript, ABadSceneStopsTheLaunchWithTheLoadersMessage) {
  const auto dir = temp_dir("scenes");
  // The first text is 13 characters long, so column 14 is the place just past its end, where the
  // parser still wanted more.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"objects": [)", ": malformed JSON: parse error at line 1, column 14"},
      {R"({"objects": [{"name": "A", "components": [{"type": "NoSuchClass"}]}]})",
       ": object A, component NoSuchClass: unknown class"},
      {R"({"objects": [{"name": "A", "components": [{"type": "SampleSpinner", "sped": 1}]}]})",
       ": object A, component SampleSpinner, field sped: unknown field"},
      {R"({"objects": [{"name": "A", "components": [{"type": "SampleSpinner", "target": {"ref": "B"}}]}]})",
       ": object A, component SampleSpinner, field target: no object \"B\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "SampleSpinner", "taps": true}]}]})",
       ": object A, component SampleSpinner, field taps: expected an integer, got bool"},
  };
  int n = 0;
  for (auto& [text, message] : cases) {
    const auto file = dir / ("bad" + std::to_string(n++) + ".json");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the launch reads it. A named stream still open at that point could leave the
    // text in its buffer.
    std::ofstream(file) << text;
    host::HostOptions options;
    options.scene_file = file;
    const SimRun r = run("launch\nprint frame\n", options);
    EXPECT_EQ(r.status, k_sim_bad) << text;
    const std::string expected = "tapdrift sim: line 1: launch: " + file.string() + message;
    // Only the start is compared, which leaves room for further detail after the expected text,
    // such as the JSON parser's own explanation.
    EXPECT_EQ(r.err.substr(0, expected.size()), expected) << r.err;
    EXPECT_EQ(r.out, "");
  }
  host::HostOptions options;
  options.scene_file = dir / "missing.json";
  EXPECT_EQ(run("launch", options).err, "tapdrift sim: line 1: launch: " + (dir / "missing.json").string() +
                                            ": cannot be read (No such file or directory)\n");
}

TEST(SimScript, TheSeedDecidesTheDrawsOfEveryLaunch) {
  // Runs one script that launches twice and prints the roll each time, then returns the first
  // printed line. The script must print that same line twice, so a generator that carried on
  // across the relaunch would fail here.
  auto roll = [](std::uint64_t seed) {
    host::HostOptions options;
    options.seed = seed;
    const SimRun r = run("launch\nprint SampleCounter.roll\nlaunch\nprint SampleCounter.roll\n", options);
    EXPECT_EQ(r.status, k_sim_ok) << r.err;
    const auto first = r.out.substr(0, r.out.find('\n'));
    EXPECT_EQ(r.out, first + "\n" + first + "\n");  // a relaunch draws the same again
    return first;
  };
  // The two calls are separate runs, so this checks that nothing but the seed feeds the draw,
  // while the check inside roll covers relaunches within one run.
  EXPECT_EQ(roll(1), roll(1));
  EXPECT_NE(roll(1), roll(2));
}

TEST(SimScript, AGivenDataFolderKeepsThePreferencesBetweenRuns) {
  host::HostOptions options;
  options.data_dir = temp_dir("data");
  // The scene has two counters, and each adds one to "sample_launches" when it is made.
  EXPECT_EQ(run("launch\nexpect pref:sample_launches == 2\npref set sample_other -3\n", options).status, k_sim_ok);
  // The first expect comes before launch, so preferences can be read without an application. The
  // two launches, one in each run, add 2 each, which makes 4.
  const SimRun r = run("expect pref:sample_other == -3\nlaunch\nexpect pref:sample_launches == 4\n", options);
  EXPECT_EQ(r.status, k_sim_ok) << r.err;
  EXPECT_TRUE(std::filesystem::exists(options.data_dir / "prefs.txt"));

  // Without one, each run starts with a fresh folder, removed afterwards.
  EXPECT_EQ(run("launch\nexpect pref:sample_launches == 2\n").status, k_sim_ok);
  // If the two runs shared a folder, this one would see 4 and end with k_sim_failed.
  EXPECT_EQ(run("launch\nexpect pref:sample_launches == 2\n").status, k_sim_ok);
}

TEST(SimCommand, TheScriptComesFromAFileOrStandardInput) {
  // An unreadable script is exit status 2, with the reason; "-" reads the script from input.
  std::istringstream in("launch\nprint SampleCounter.step\n");
  std::ostringstream out, err;
  SimCommandLine cl;
  cl.script = "/no/such/script.sim";
  // The literal 2 and 0 fix the numbers a shell sees, where the other tests compare with named
  // constants.
  EXPECT_EQ(sim_main(cl, in, out, err), 2);
  EXPECT_EQ(err.str(), "tapdrift sim: cannot read the script /no/such/script.sim: No such file or directory\n");
  // The failed call above did not use up the input, so the same stream still holds the whole
  // script. The output stream is shared too, and the exact match below shows that the first call
  // printed nothing.
  cl.script = "-";
  cl.options.scene_file = k_fixture;
  EXPECT_EQ(sim_main(cl, in, out, err), 0);
  EXPECT_EQ(out.str(), "SampleCounter.step=1\n");
}

// ---- What modules add: commands, roots, launch hooks ----------------------------------------

struct ProbeState {
  // Written by the step of the probe command and read back as probe:fill; it stays 0 until then.
  int fill = 0;
  // Raised by the launch hook and read back as probe:launches, so it can be read, as 0, before the
  // first launch.
  int launches = 0;
};

class ProbeMeshRenderer : public platform::core::Component {};
class ProbeBoxCollider : public platform::core::Component {};
class ProbeText : public platform::core::Component {
 public:
  // The scene file can turn this off, which lets the test tell a text's own switch from that of
  // the renderer listed after it.
  bool rendered = true;
};

}  // namespace

TAPDRIFT_CLASS(ProbeMeshRenderer, "ProbeMeshRenderer", platform::core::Component) {}
TAPDRIFT_CLASS(ProbeBoxCollider, "ProbeBoxCollider", platform::core::Component) {}
// Registering the field is what lets a scene file set "rendered"; the loader refuses a field it
// does not know, as the "sped" case above shows.
TAPDRIFT_CLASS(ProbeText, "ProbeText", platform::core::Component) { c.field("rendered", &ProbeText::rendered); }

namespace {

// The constant exists so that its initialiser, a lambda called on the spot, runs while the test
// program starts. The command, root and hook are then in the registry before a test's script uses
// them.
const bool k_probe_registered = [] {
  auto& r = SimRegistry::instance();
  // A command works in two stages. This function sees only the words while the script is read, and
  // returns either a step or nullptr with the error filled in. The step runs later, when its line
  // is reached, and is the part that gets the host.
  r.add_command("probe", [](const ScriptWords& l, std::string& error) -> SimStep {
    // The size is tested first so that words[1] exists when it is read; "probe fill 30" gives
    // three words, the command itself being the first. The comma expression sets the error and
    // then returns nullptr.
    if (l.words.size() != 3 || l.words[1] != "fill") return error = "expected: probe fill N", nullptr;
    const int n = std::stoi(l.words[2]);
    // The number is captured by value because the step runs after this function has returned.
    return [n](host::Host& host) {
      host.state<ProbeState>().fill = n;
      return SimOutcome::ok();
    };
  });
  SimRoot root;
  root.prefix = "probe:";
  // The key is what follows the prefix, so probe:fil arrives as "fil". An empty result accepts the
  // key; other text is the error, which the script prints after the full name.
  root.check = [](std::string_view key) {
    return key == "fill" || key == "launches" ? std::string() : "unknown probe value \"" + std::string(key) + "\"";
  };
  // Any key other than "fill" reads as launches, so this relies on check letting just those two
  // names through. A name added there needs a branch here.
  root.read = [](host::Host& host, std::string_view key, platform::core::Value& out) {
    auto& s = host.state<ProbeState>();
    out = platform::core::Value(key == "fill" ? s.fill : s.launches);
    return std::string();
  };
  r.add_root(std::move(root));
  r.add_launch_hook([](host::Host& host) { ++host.state<ProbeState>().launches; });
  return true;
}();

TEST(SimExtensions, ModulesAddCommandsRootsAndLaunchHooks) {
  // The first expect prints 0 because the hook has not run yet. The fill of 30 is set before
  // either launch and is still 30 after both, so this state outlives a relaunch and ends with the
  // host.
  const SimRun r = run("expect probe:launches == 0\nprobe fill 30\nlaunch\nlaunch\nprint probe:fill probe:launches\n");
  EXPECT_EQ(r.status, k_sim_ok) << r.err;
  EXPECT_EQ(r.out, "probe:launches=0\nprobe:fill=30\nprobe:launches=2\n");
  // Their state belongs to the host: a new run starts from nothing.
  EXPECT_EQ(run("print probe:fill\n").out, "probe:fill=0\n");
  EXPECT_EQ(run("probe fill\n").err, "tapdrift sim: line 1: expected: probe fill N\n");
  EXPECT_EQ(run("print probe:fil\n").err, "tapdrift sim: line 1: probe:fil: unknown probe value \"fil\"\n");
}

TEST(SimNames, RenderedAndCollidesFollowTheFirstRendererAndCollider) {
  const auto dir = temp_dir("switches");
  // Label lists its ProbeText first, with rendered off, so it must read false although a
  // ProbeMeshRenderer follows. Empty has neither kind of component and must read null, not false.
  // Box starts with its collider disabled, so collides turns true only after the script sets
  // enabled.
  std::ofstream(dir / "Game.json") << R"({"objects": [
    {"name": "Box", "components": [{"type": "ProbeBoxCollider", "enabled": false}, {"type": "ProbeMeshRenderer"}]},
    {"name": "Label", "components": [{"type": "ProbeText", "rendered": false}, {"type": "ProbeMeshRenderer"}]},
    {"name": "Empty"}]})";
  host::HostOptions options;
  options.scene_file = dir / "Game.json";
  const SimRun r = run(R"(launch
print object:Box.rendered object:Box.collides object:Label.rendered object:Empty.rendered object:Empty.collides
set object:Box.enabled true
print object:Box.collides
)",
                       options);
  EXPECT_EQ(r.status, k_sim_ok) << r.err;
  EXPECT_EQ(r.out,
            "object:Box.rendered=true\nobject:Box.collides=false\nobject:Label.rendered=false\n"
            "object:Empty.rendered=null\nobject:Empty.collides=null\nobject:Box.collides=true\n");
}

TEST(Host, ARelaunchEndsTheOldRunWithoutKeepingItsTeardown) {
  std::ostringstream out;
  // No data folder is named here, so the host picks one itself, and data_dir() tells where it is.
  host::Host host(
      host::HostOptions{.seed = 1, .dt = 1.0f / 60, .data_dir = {}, .scene_file = k_fixture, .saving = {}, .data_notice = {}, .attach = {}},
      out);
  // An empty string means success for both open and launch. They are asserted because the lines
  // below use the world and the store.
  ASSERT_EQ(host.open(), "");
  ASSERT_EQ(host.launch(), "");
  // The pointer is used only before the second launch, which ends the run this world belongs to.
  auto* old_world = &host.world();
  EXPECT_NE(old_world->find("Spinner"), nullptr);
  EXPECT_EQ(host.store().get_int("sample_launches", 0), 2);
  ASSERT_EQ(host.launch(), "");
  EXPECT_EQ(host.store().get_int("sample_launches", 0), 4);
  // The frame count is back at 0 and no quit request is left over, while the store read just above
  // has gone on from 2 to 4: a relaunch renews the world but keeps the preferences.
  EXPECT_EQ(host.world().time().frame_count, 0);
  EXPECT_FALSE(host.app_services().quit_requested);
  EXPECT_TRUE(std::filesystem::exists(host.data_dir() / "prefs.txt"));
}

}  // namespace
