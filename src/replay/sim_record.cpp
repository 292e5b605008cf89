// The simulator's `record FILE` / `record off`: from the next launch on, the run is recorded, and
// at the end of each run (a loss or a finish) FILE holds the replay of everything from that launch
// to the run's end: the binary form, or the text form when FILE ends in ".txt".
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "host/host.h"
#include "platform/sim/sim_registry.h"
#include "replay/recorder.h"
#include "replay/replay.h"

namespace replay {
namespace {

using host::Host;
using platform::sim::ScriptWords;
using platform::sim::SimOutcome;
using platform::sim::SimStep;

struct RecordSim {
  std::unique_ptr<Recorder> recorder;
  std::string file;
};

bool ends_with(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

SimStep compile_record(const ScriptWords& l, std::string& error) {
  if (l.words.size() != 2) return error = "expected: record FILE | record off", nullptr;
  std::string file = l.words[1];
  if (file.size() >= 2 && file.front() == '"' && file.back() == '"') file = file.substr(1, file.size() - 2);
  if (file == "off") {
    return [](host::Host& host) {
      auto& sim = host.state<RecordSim>();
      if (sim.recorder) sim.recorder->set_on(false);
      return SimOutcome::ok();
    };
  }
  return [file](host::Host& host) {
    auto& sim = host.state<RecordSim>();
    // A recorder made before the launch has followed it all along, even while off.
    if (host.launched() && !sim.recorder)
      return SimOutcome::error("record: a replay starts at a launch; write `record FILE` before `launch`");
    sim.file = file;
    if (!sim.recorder) {
      RecordSim* state = &sim;
      sim.recorder = std::make_unique<Recorder>(host, [state](const Replay& r) {
        const std::string bytes = ends_with(state->file, ".txt") ? encode_text(r) : encode_binary(r);
        std::ofstream out(state->file, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) std::cerr << "tapdrift sim: record: cannot write " << state->file << '\n';
      });
    }
    sim.recorder->set_on(true);
    return SimOutcome::ok();
  };
}

[[maybe_unused]] const bool k_registered = [] {
  auto& r = platform::sim::SimRegistry::instance();
  r.add_command("record", compile_record);
  // `press` is told to the host's input observer (a recorder) here.
  const platform::sim::SimCommand* original = r.find_command("press");
  platform::sim::SimCommand press = original ? *original : platform::sim::SimCommand();
  if (press) {
    r.add_command("press", [press](const ScriptWords& l, std::string& error) -> SimStep {
      SimStep step = press(l, error);
      if (!step) return nullptr;
      const std::string operation = l.words.size() > 1 ? l.words[1] : "";
      return [step, operation](host::Host& host) {
        if (auto* observer = host.input_observer()) observer->pressed(operation);
        return step(host);
      };
    });
  }
  return true;
}();

}  // namespace
}  // namespace replay
