// The command line, defined once with CLI11: parsing, `--help` and the manual page.
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>

#include "platform/ads/ad_settings.h"
#include "platform/core/time.h"

#ifndef TAPDRIFT_VERSION
// Stands in when the build sets no version. It has to be a string literal, since --version and the
// manual page's title join it to the literals next to it at compile time.
#define TAPDRIFT_VERSION "0"
#endif

namespace cli {
namespace {

// A check on an option's text: returns what is wrong, or an empty string.
using Check = std::function<std::string(const std::string&)>;

// Adapts a check to CLI11, which hands a validator its text as a changeable string. `check` takes
// it as const, so a check can refuse a value but not rewrite it. The lambda holds a copy, because
// options run their checks at parse time, long after the add_ functions have returned.
CLI::Validator checked(Check check) {
  return CLI::Validator([check](std::string& value) { return check(value); }, "", "");
}

std::string not_empty(const std::string& v) { return v.empty() ? "needs a value" : ""; }

// A whole number from `low` to `high`.
CLI::Validator whole(std::uint64_t low, std::uint64_t high) {
  // The limits are captured by value, since the validator is used after whole() has returned.
  return checked([low, high](const std::string& v) {
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an error left from
    // earlier would refuse a good number.
    errno = 0;
    const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
    // The first character must be a digit because strtoull itself skips blanks and takes a sign:
    // "-1" would come back as the largest 64-bit number. The test on `end` refuses "12x", and
    // errno refuses a number of more than 64 bits.
    const bool ok = !v.empty() && v[0] >= '0' && v[0] <= '9' && *end == '\0' && errno == 0 && n >= low && n <= high;
    // An upper limit of UINT64_MAX is left out of the message: whole(0, UINT64_MAX) says "from 0",
    // whole(1, 1000) says "from 1 to 1000".
    const std::string range =
        "from " + std::to_string(low) + (high == UINT64_MAX ? std::string() : " to " + std::to_string(high));
    return ok ? std::string() : "needs a whole number " + range + ", not \"" + v + "\"";
  });
}

// A number above `low` (at or above it when `or_equal`).
CLI::Validator number(double low, bool or_equal) {
  // strtod also reads "inf", "nan" and exponents. isfinite turns the first two away, along with a
  // value such as 1e999 that overflows to infinity, while "1e3" passes as 1000.
  return checked([low, or_equal](const std::string& v) {
    char* end = nullptr;
    const double n = std::strtod(v.c_str(), &end);
    const bool ok = !v.empty() && *end == '\0' && std::isfinite(n) && (or_equal ? n >= low : n > low);
    char text[32];
    // %g prints the limit briefly, "0" where std::to_string would give "0.000000".
    std::snprintf(text, sizeof text, "%g", low);
    return ok ? std::string()
              : std::string("needs a number ") + (or_equal ? "from " : "above ") + text + ", not \"" + v + "\"";
  });
}

// Wraps `text` to lines of at most `width` characters, each after the first indented by `indent`.
std::string wrapped(const std::string& text, std::size_t width, std::size_t indent) {
  // `line` is the line being filled and `out` holds the finished ones. Reading word by word turns
  // each run of blanks or line breaks into one space, so a caller that wants to keep its line
  // breaks has to wrap line by line, as make_footer does.
  std::string out, line;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    // The 1 counts the space before the word. At width 10, "abcd" takes "efghi" (4 + 1 + 5 = 10),
    // but "efghij" starts a new line. A word longer than the width stays whole on a line of its
    // own, as nothing is broken while `line` is empty.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  // The last line is still pending when the words run out; an empty text gives an empty string.
  return out + line;
}

// The help as a newcomer reads it: each option with its value's name, what it does and its
// default, wrapped to the terminal's usual width.
class Help : public CLI::Formatter {
 public:
  // The width of the whole help and the column where descriptions start, which leaves 100 - 30 =
  // 70 characters for each description line.
  static constexpr std::size_t k_width = 100, k_column = 30;

  Help() {
    // row() pads to k_column by itself; this gives the base formatter the same column for what it
    // lays out.
    column_width(k_column);
    label("SUBCOMMAND", "COMMAND");
    label("Positionals", "Arguments");
  }
  std::string make_description(const CLI::App* app) const override {
    const std::string d = app->get_description();
    return d.empty() ? "" : wrapped(d, k_width, 0) + "\n\n";
  }
  // Wraps each line of the footer separately, so the line break make_app puts between the exit
  // statuses and the hint survives.
  std::string make_footer(const CLI::App* app) const override {
    std::string out;
    std::istringstream lines(app->get_footer());
    for (std::string line; std::getline(lines, line);) out += wrapped(line, k_width, 0) + "\n";
    return out;
  }
  std::string make_subcommand(const CLI::App* sub) const override {
    return row(sub->get_name(), sub->get_description());
  }
  // CLI11 calls this for each option it lists. The left side is the name and its value's name, the
  // right side the description, and row() lines them up.
  std::string make_option(const CLI::Option* opt, bool is_positional) const override {
    return row(make_option_name(opt, is_positional) + make_option_opts(opt), make_option_desc(opt));
  }
  // A type size of 0 marks a flag, which takes no value to name. A positional is already shown by
  // its own name, so its type name is left out too.
  std::string make_option_opts(const CLI::Option* opt) const override {
    std::string out;
    if (opt->get_type_size() != 0 && !opt->get_positional()) out += " " + opt->get_type_name();
    return out;
  }
  // Adds to the description the ties set with needs() and excludes(), so the option texts need not
  // repeat them: --after gains "; goes with --screenshot". CLI11 records an exclusion on both
  // options, so --script and --autoplay each name --replay as well.
  std::string make_option_desc(const CLI::Option* opt) const override {
    std::string d = opt->get_description();
    if (!opt->get_needs().empty()) {
      d += "; goes with";
      for (const CLI::Option* other : opt->get_needs()) d += " " + other->get_name();
    }
    if (!opt->get_excludes().empty()) {
      d += "; not with";
      // Starts as a plain space and becomes ", " after the first name, so the list has no comma at
      // its head.
      const char* comma = " ";
      for (const CLI::Option* other : opt->get_excludes()) {
        d += comma + other->get_name();
        comma = ", ";
      }
    }
    // The text given to default_str() is shown as it stands, so it may be words such as "from the
    // clock" and not a value the option would accept.
    if (!opt->get_default_str().empty()) d += " (default: " + opt->get_default_str() + ")";
    return d;
  }

 private:
  // One line of the help: two spaces, the name, then the text from column 30 on.
  static std::string row(const std::string& name, const std::string& text) {
    std::string out = "  " + name;
    // Keeps at least two spaces between name and text. A name of 26 characters makes 28 with the
    // indent and gets 2 more; one of 27 makes 29, so the text moves to the next line.
    if (out.size() + 1 >= k_column)
      out += "\n" + std::string(k_column, ' ');
    else
      out += std::string(k_column - out.size(), ' ');
    return out + wrapped(text, k_width - k_column, k_column) + "\n";
  }
};

// "WIDTHxHEIGHT", each at least 64.
std::optional<std::pair<int, int>> parse_size(const std::string& text) {
  int w = 0, h = 0;
  char x = 0;
  std::istringstream s(text);
  // s.eof() holds only if reading the height ran to the end of the text, so "800x600" passes while
  // "800x600px" and "800x600 " do not. A side too large for an int makes the extraction fail and
  // is refused too.
  if (!(s >> w >> x >> h) || x != 'x' || w < 64 || h < 64 || !s.eof()) return std::nullopt;
  return std::pair{w, h};
}

// The seconds of one frame: above 0 and at most the longest frame the world takes.
std::optional<double> parse_frame_time(const std::string& text) {
  char* end = nullptr;
  const double dt = std::strtod(text.c_str(), &end);
  // The limit comes from a fresh Time, but the help and the error of --dt write it out as 1/3, so
  // a change to max_frame_time needs those texts changed as well.
  const double longest = platform::core::Time{}.max_frame_time;
  // The 1e-9 lets a decimal rounding of the limit through. A fraction is not read: strtod stops at
  // the slash of "1/60", so the value has to be written as a decimal.
  if (text.empty() || *end != '\0' || !std::isfinite(dt) || dt <= 0 || dt > longest + 1e-9) return std::nullopt;
  return dt;
}

// Splits HOST:PORT and returns what is wrong, or an empty string once `host` and `port` are set.
// --listen runs it twice: first as the check, with variables that are thrown away, then to store
// the result.
std::string listen_error(const std::string& text, std::string& host, int& port) {
  // The last colon is the one before the port, as an IPv6 address has colons of its own:
  // "[::1]:8087" splits into "[::1]" and "8087".
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return "needs HOST:PORT, not \"" + text + "\"";
  const std::string digits = text.substr(colon + 1);
  char* end = nullptr;
  // A number too big for a long comes back as LONG_MAX, so the test against 65535 refuses it too.
  const long p = std::strtol(digits.c_str(), &end, 10);
  if (digits.empty() || *end != '\0' || digits[0] == '-' || p > 65535)
    return "needs a port from 0 to 65535 after the colon, not \"" + digits + "\"";
  const std::string name = text.substr(0, colon);
  // An IPv6 address goes in brackets: [::1]:8087.
  if (name.front() == '[' && (name.size() <= 2 || name.back() != ']'))
    return "needs an IPv6 address in brackets, as [::1]:PORT, not \"" + text + "\"";
  // Written after the last check, so a refused text leaves the caller's values as they were. An
  // IPv6 host keeps its brackets.
  host = name;
  port = static_cast<int>(p);
  return "";
}

// Defines `play`. The options write straight into `o` while parsing, by reference or through
// lambdas that hold one, so `o` must outlive the app. default_str() sets only what the help shows;
// the value used when an option is absent is the field's own initial value, and the two have to be
// kept in step by hand.
void add_play(CLI::App& app, platform::app::desktop::PlayOptions& o) {
  auto* play = app.add_subcommand("play", "Play the game in a window (the command when none is given).");
  play->add_option("--data-dir", o.data_dir,
                   "Where the preferences and the replays of past runs are kept; with neither XDG_DATA_HOME nor "
                   "HOME set, progress is not kept")
      ->type_name("DIR")
      ->default_str("$XDG_DATA_HOME/tapdrift")
      ->check(checked(not_empty));
  play->add_option("--scene", o.scene_file, "The scene file the game is built from")
      ->type_name("FILE")
      ->default_str("the game's own")
      ->check(checked(not_empty));
  // The callback runs only when --seed is given; otherwise o.seed keeps its initial value.
  play->add_option_function<std::uint64_t>("--seed", [&o](const std::uint64_t& n) { o.seed = n; },
                                           "Seeds the world's random generator, so that a launch plays as another did")
      ->type_name("N")
      ->default_str("from the clock")
      ->check(whole(0, UINT64_MAX));
  play->add_option("--ads", o.ads,
                   "The simulated ad network: off, or name=value pairs: fill (0 to 1), delay, interstitial and "
                   "rewarded (seconds), seed")
      ->type_name("fill=F,delay=S|off")
      ->default_str("fill=1,delay=1")
      ->check(checked([](const std::string& v) {
        // Tried on settings that are thrown away, just to find an error while the command line is
        // read; o.ads receives the text itself.
        platform::ads::AdSettings check;
        return platform::ads::apply_ad_option(v, check);
      }));
  play->add_option_function<std::string>(
          "--size",
          [&o](const std::string& v) {
            // CLI11 runs an option's checks before its callback, so parse_size has already
            // accepted this text. Without the check below, the dereference could meet an empty
            // optional.
            const auto size = parse_size(v);
            o.width = size->first;
            o.height = size->second;
          },
          "The window's size in screen coordinates, each side at least 64; a window taller than nine tenths of "
          "the screen's height opens shrunk to that height, keeping its shape")
      ->type_name("WxH")
      ->default_str(std::to_string(o.width) + "x" + std::to_string(o.height))
      ->check(checked([](const std::string& v) {
        return parse_size(v) ? std::string() : "needs WIDTHxHEIGHT (each at least 64), not \"" + v + "\"";
      }));
  play->add_flag_callback("--mute", [&o] { o.sound = false; }, "No sound: the sound device is not opened");
  play->add_option("--max-fps", o.max_fps, "The frame-rate cap in frames a second, 0 for none (at most 1000)")
      ->type_name("N")
      ->default_str("the monitor's refresh rate")
      ->check(whole(0, 1000));
  play->add_flag("--autoplay", o.autoplay, "The autopilot plays, tapping as a person would");
  play->add_option("--leaderboard", o.leaderboard_url,
                   "A `tapdrift serve` to submit the best runs to and show the board of, once the player turns it "
                   "on in the settings")
      ->type_name("http://HOST:PORT")
      ->default_str("none")
      ->check(checked([](const std::string& v) {
        // Looks at the scheme alone; the host and port are not examined here.
        return v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0
                   ? std::string()
                   : "needs a server address (http://HOST:PORT), not \"" + v + "\"";
      }));
  auto* replay = play->add_option("--replay", o.replay_file,
                                  "Watch a recorded run instead of playing (Space pauses, F double speed, R again)")
                     ->type_name("FILE")
                     ->check(checked(not_empty));

  // The heading these options are listed under in the help. write_options takes no notice of
  // groups, so the manual page lists them among the others.
  const std::string hooks = "Test hooks";
  auto* screenshot = play->add_option("--screenshot", o.screenshot_file, "Save a frame to FILE (PNG) and quit")
                         ->type_name("FILE")
                         ->check(checked(not_empty))
                         ->group(hooks);
  // needs(screenshot) makes --after without --screenshot an error instead of a setting with no
  // effect.
  play->add_option("--after", o.screenshot_after_seconds, "The frame time after which --screenshot saves its frame")
      ->type_name("SECONDS")
      ->default_str("0")
      ->check(number(0, true))
      ->needs(screenshot)
      ->group(hooks);
  auto* script = play->add_option("--script", o.script_file,
                                  "Drive the window with a scenario script of `tapdrift sim`, plus `screenshot FILE`")
                     ->type_name("FILE")
                     ->check(checked(not_empty))
                     ->group(hooks);
  play->add_flag_callback("--hidden", [&o] { o.visible = false; }, "The window is not shown")->group(hooks);
  // Set here at the end because both options must exist first: `script` is created after `replay`,
  // and the call by name makes CLI11 look up --autoplay among those already added to this command.
  replay->excludes(script);
  replay->excludes("--autoplay");
}

void add_sim(CLI::App& app, platform::sim::SimCommandLine& c) {
  auto* sim = app.add_subcommand(
      "sim", "Run a scenario script on the headless simulator and print what it asks for (docs/sim.md).");
  // The default shown is read from the field, so it is right as long as `c` still holds its
  // initial values when this runs, as it does in both callers of make_app.
  sim->add_option("--seed", c.options.seed, "Seeds the world's random generator at each launch")
      ->type_name("N")
      ->default_str(std::to_string(c.options.seed))
      ->check(whole(0, UINT64_MAX));
  // The check and the callback both use parse_frame_time, so the dereference has a value. The
  // limit is tested as a double, and the result is then narrowed to the float that the options
  // hold.
  sim->add_option_function<std::string>(
          "--dt", [&c](const std::string& v) { c.options.dt = static_cast<float>(*parse_frame_time(v)); },
          "Seconds of one frame, above 0 and at most 1/3")
      ->type_name("SECONDS")
      ->default_str("1/60")
      ->check(checked([](const std::string& v) {
        return parse_frame_time(v) ? std::string() : "needs a frame time above 0 and at most 1/3, not \"" + v + "\"";
      }));
  sim->add_option_function<std::string>(
         "--data-dir", [&c](const std::string& v) { c.options.data_dir = v; }, "Where the preferences are kept")
      ->type_name("DIR")
      ->default_str("a fresh temporary folder")
      ->check(checked(not_empty));
  sim->add_option_function<std::string>(
         "--scene", [&c](const std::string& v) { c.options.scene_file = v; },
         "The scene file; other scenes are read from its folder")
      ->type_name("FILE")
      ->default_str("the game's own")
      ->check(checked(not_empty));
  // A positional without required(): `tapdrift sim` alone parses and leaves c.script at its
  // initial value, which the "-" in the help has to match.
  sim->add_option("SCRIPT", c.script, "The scenario script, or - for standard input")
      ->type_name("SCRIPT|-")
      ->default_str("-");
}

void add_bench(CLI::App& app, tools::BenchOptions& b) {
  auto* bench = app.add_subcommand(
      "bench",
      "Benchmark the whole game headless: the time a launch takes, then the autopilot playing a fresh player, as "
      "NAME=VALUE lines.");
  bench->add_option("--frames", b.frames, "Frames the autopilot plays")
      ->type_name("N")
      ->default_str(std::to_string(b.frames))
      ->check(whole(1, 1000000000000));
  bench->add_option("--seed", b.seed, "Seeds the world's random generator")
      ->type_name("N")
      ->default_str(std::to_string(b.seed))
      ->check(whole(0, UINT64_MAX));
}

void add_verify(CLI::App& app, replay::VerifyOptions& v) {
  auto* verify = app.add_subcommand(
      "verify", "Compute a replay again, headless, and say as NAME=VALUE lines whether the run ends as the file "
                "claims (docs/replay.md).");
  verify->add_option("--max-frames", v.max_frames, "The longest run computed; a longer one is refused as over the limit")
      ->type_name("N")
      ->default_str(std::to_string(v.max_frames))
      ->check(whole(0, UINT64_MAX));
  // Required, unlike the script of `sim`: standard input has to be asked for with "-".
  verify->add_option("FILE", v.file, "The replay, or - for standard input")->type_name("FILE|-")->required();
}

void add_serve(CLI::App& app, server::ServeOptions& s) {
  auto* serve = app.add_subcommand(
      "serve", "Run the leaderboard server, which computes every submitted replay again before it counts "
               "(docs/server.md).");
  serve
      ->add_option_function<std::string>(
          "--listen",
          [&s](const std::string& v) {
            // The result can be ignored, since the check below has already refused any text with
            // an error.
            listen_error(v, s.host, s.port);
          },
          "The address and port to listen on; port 0: one the system chooses")
      ->type_name("HOST:PORT")
      ->default_str(s.host + ":" + std::to_string(s.port))
      ->check(checked([](const std::string& v) {
        std::string host;
        int port = 0;
        return listen_error(v, host, port);
      }));
  serve->add_option("--data-dir", s.data_dir, "Where the SQLite database is kept")
      ->type_name("DIR")
      ->default_str("$XDG_DATA_HOME/tapdrift")
      ->check(checked(not_empty));
  serve->add_option("--db", s.db, "The database: sqlite:PATH, or PostgreSQL as postgresql://...")
      ->type_name("URL")
      ->default_str("sqlite in the data folder")
      ->check(checked([](const std::string& v) {
        // Tests the prefix only; whether the database can be opened is not known until later.
        // add_admin repeats this check, and the two should accept the same forms.
        return v.rfind("sqlite:", 0) == 0 || v.rfind("postgresql://", 0) == 0 || v.rfind("postgres://", 0) == 0
                   ? std::string()
                   : "takes sqlite:PATH or postgresql://..., not \"" + v + "\"";
      }));
  serve->add_option("--verify-workers", s.verify_workers, "Replays computed at once, each in a process of its own")
      ->type_name("N")
      ->default_str("half the machine's threads")
      ->check(whole(1, 1024));
  // The 1 is made 64 bits wide before the shift, because shifting a plain int by 40 is undefined.
  serve->add_option("--max-frames", s.max_frames, "The longest replay computed, in frames at 60 a second")
      ->type_name("N")
      ->default_str(std::to_string(s.max_frames))
      ->check(whole(1, std::uint64_t{1} << 40));
  serve->add_option("--verify-cpu-seconds", s.verify_cpu_seconds,
                    "CPU time a replay's computation may take; twice that of time on the clock")
      ->type_name("N")
      ->default_str(std::to_string(s.verify_cpu_seconds))
      ->check(whole(1, 3600));
  // number() and not whole(), so that rates below one a minute can be given; 0 itself is refused.
  serve
      ->add_option("--submissions-per-minute", s.submissions_per_minute,
                   "Runs a player's key may submit a minute (a fraction is slower: 0.5 is one every two minutes); an "
                   "address may send three times as many")
      ->type_name("N")
      ->default_str("20")
      ->check(number(0, false));
  // Stored through a callback, so without the option the field stays as it was and the default in
  // the help is words, not a number.
  serve->add_option_function<int>("--submission-burst", [&s](const int& n) { s.submission_burst = n; },
                                  "Runs a key may submit at once before the rate applies")
      ->type_name("N")
      ->default_str("the rate, from 1 to 10")
      ->check(whole(1, 1000000));
  serve->add_option("--new-players-per-minute", s.new_players_per_minute, "New players an address may make a minute")
      ->type_name("N")
      ->default_str(std::to_string(s.new_players_per_minute))
      ->check(whole(1, 1000000));
  // Up to 2^30 bytes, 1 GiB; the request line and headers below may be set from 256 bytes to 2^24,
  // 16 MiB.
  serve->add_option("--max-body-bytes", s.max_body_bytes, "The largest request body accepted, however it is framed")
      ->type_name("N")
      ->default_str(std::to_string(s.max_body_bytes))
      ->check(whole(1, std::uint64_t{1} << 30));
  serve->add_option("--max-header-bytes", s.max_header_bytes, "The largest request line and headers accepted (431 beyond)")
      ->type_name("N")
      ->default_str(std::to_string(s.max_header_bytes))
      ->check(whole(256, std::uint64_t{1} << 24));
  serve->add_option("--idle-timeout", s.idle_timeout, "Seconds a connection may wait for its next request")
      ->type_name("SECONDS")
      ->default_str("5")
      ->check(number(0, false));
  serve->add_option("--header-timeout", s.header_timeout, "Seconds a request's headers may take to arrive (408 beyond)")
      ->type_name("SECONDS")
      ->default_str("10")
      ->check(number(0, false));
  serve
      ->add_option_function<std::vector<std::string>>(
          "--trusted-proxy",
          [&s](const std::vector<std::string>& given) {
            // Taking a vector lets repeated uses add up, although make_app has single-valued
            // options keep their last value. The addresses are added to the list, not put in its
            // place.
            s.trusted_proxies.insert(s.trusted_proxies.end(), given.begin(), given.end());
          },
          "A reverse proxy or load balancer in front of the server, by its address (repeat for more): from it, "
          "the client is the address X-Forwarded-For names")
      ->type_name("ADDRESS")
      ->default_str("none")
      ->check(checked([](const std::string& v) {
        unsigned char bytes[16];
        const bool address = inet_pton(AF_INET, v.c_str(), bytes) == 1 || inet_pton(AF_INET6, v.c_str(), bytes) == 1;
        return address ? std::string() : "needs an IPv4 or IPv6 address, not \"" + v + "\"";
      }));
  serve->add_option("--body-timeout", s.body_timeout, "Seconds a request's body may take to arrive (408 beyond)")
      ->type_name("SECONDS")
      ->default_str("30")
      ->check(number(0, false));
  serve->add_option("--log-format", s.log_format, "The request log: a line of text, or a JSON object, a request")
      ->type_name("text|json")
      ->default_str(s.log_format)
      ->check(CLI::IsMember({"text", "json"}));
  // The one timeout of this command that may be 0, hence number(0, true).
  serve
      ->add_option("--drain-timeout", s.drain_timeout,
                   "Seconds SIGTERM lets the requests under way finish, once it stops taking new ones")
      ->type_name("SECONDS")
      ->default_str("30")
      ->check(number(0, true));
  serve->add_option("--db-connect-timeout", s.db_connect_timeout, "PostgreSQL: seconds to connect (at least 2)")
      ->type_name("SECONDS")
      ->default_str("5")
      ->check(number(0, false));
  serve
      ->add_option("--db-statement-timeout", s.db_statement_timeout,
                   "PostgreSQL: seconds one statement may take before the request answers 503")
      ->type_name("SECONDS")
      ->default_str("5")
      ->check(number(0, false));
  serve
      ->add_option("--db-pool-timeout", s.db_pool_timeout,
                   "PostgreSQL: seconds a request may wait for a free connection before it answers 503")
      ->type_name("SECONDS")
      ->default_str("5")
      ->check(number(0, false));
}

void add_admin(CLI::App& app, server::AdminOptions& a) {
  auto* admin = app.add_subcommand(
      "admin", "Change the leaderboard as its operator, on the database `tapdrift serve` uses: hide a run "
               "(it ranks on no board and is not served) or restore it, rename or remove a player (docs/server.md).");
  admin->add_option("--data-dir", a.data_dir, "Where the SQLite database is kept")
      ->type_name("DIR")
      ->default_str("$XDG_DATA_HOME/tapdrift")
      ->check(checked(not_empty));
  admin->add_option("--db", a.db, "The database: sqlite:PATH, or PostgreSQL as postgresql://...")
      ->type_name("URL")
      ->default_str("sqlite in the data folder")
      ->check(checked([](const std::string& v) {
        return v.rfind("sqlite:", 0) == 0 || v.rfind("postgresql://", 0) == 0 || v.rfind("postgres://", 0) == 0
                   ? std::string()
                   : "takes sqlite:PATH or postgresql://..., not \"" + v + "\"";
      }));
  // Positionals are filled in the order they are added, so ACTION, ID and NAME must stay in this
  // order.
  admin->add_option("ACTION", a.action, "hide-run, restore-run, rename-player or remove-player")
      ->type_name("ACTION")
      ->required()
      ->check(CLI::IsMember({"hide-run", "restore-run", "rename-player", "remove-player"}));
  // Stops at INT64_MAX, so that the id fits a signed 64-bit number.
  admin->add_option("ID", a.id, "The run's id, or the player's")->type_name("ID")->required()->check(whole(1, INT64_MAX));
  // Optional because one parser serves all four actions: `hide-run 12` has no name to give. The
  // parser does not tie NAME to the action.
  admin->add_option("NAME", a.name, "rename-player's new name")->type_name("NAME");
}

constexpr const char* k_exit_status = "Exit status: 0 done, 1 failed, 2 a bad command line or damaged input.";

// Builds the parser, bound to `line`. The app keeps references into it, so `line` must outlive the
// app and must hold its initial values now, as some of the defaults shown are read from it.
std::unique_ptr<CLI::App> make_app(CommandLine& line) {
  auto app = std::make_unique<CLI::App>(
      "Tapdrift: a 3D arcade game. The ball stays in place while the track scrolls toward it; a tap reverses "
      "the steering; each segment ends in a jump to the next, lower one.",
      "tapdrift");
  app->set_version_flag("--version", "tapdrift " TAPDRIFT_VERSION, "Print the version and exit");
  // No command is allowed, which parse_command_line takes as `play`; two are not.
  app->require_subcommand(0, 1);
  // An option given twice takes its last value, so a script can add to a command line and override it.
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app->footer(std::string(k_exit_status) + "\nRun `tapdrift COMMAND --help` for a command's options.");
  app->formatter(std::make_shared<Help>());
  // The commands are added after the option defaults and the formatter are set, since a subcommand
  // copies both from its parent when it is created. Set later, they would not reach the commands.
  add_play(*app, line.play);
  add_sim(*app, line.sim);
  add_bench(*app, line.bench);
  add_verify(*app, line.verify);
  add_serve(*app, line.serve);
  add_admin(*app, line.admin);
  // The filter that accepts everything lists the commands defined. Called without one,
  // get_subcommands() gives those found while parsing, and nothing has been parsed yet.
  for (auto* sub : app->get_subcommands([](CLI::App*) { return true; })) {
    sub->group("Commands");
    sub->footer(k_exit_status);
  }
  // Has to follow the loop, which would otherwise put the general footer back.
  app->get_subcommand("verify")->footer(
      "Exit status: 0 the run ends as claimed, 1 it does not, 2 the file is damaged, from another simulation "
      "version, over the frame limit or cannot be read, or the command line is wrong.");
  return app;
}

Command command_named(const std::string& name) {
  if (name == "sim") return Command::sim;
  if (name == "bench") return Command::bench;
  if (name == "verify") return Command::verify;
  if (name == "serve") return Command::serve;
  if (name == "admin") return Command::admin;
  // Any other name means `play`, so a new command also needs its line above, or it would start the
  // game.
  return Command::play;
}

// roff text: a leading dot or quote would start a request, a backslash an escape.
std::string roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    // A hyphen is written as \- so that the page shows a real minus sign, and an option copied
    // from it works.
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // \& prints nothing but keeps the dot or quote from being first: ".5" becomes "\&.5". Added
  // after the loop, which would have escaped its backslash.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// Writes one tagged paragraph for each option: .TP takes the next line as the tag and indents what
// follows. The ties that Help adds, "goes with" and "not with", are not written here.
void write_options(std::ostream& out, const CLI::App& app) {
  for (const CLI::Option* option : app.get_options()) {
    // Each command has its own --help; write_man_page describes both of these once for the whole
    // program.
    if (option->get_name() == "--help" || option->get_name() == "--version") continue;
    // Asks for all of the option's names, not just the first. A positional shows its type name
    // instead, such as "SCRIPT|-", which also tells that "-" is accepted.
    std::string name = option->get_name(false, true);
    if (option->get_positional()) name = option->get_type_name();
    out << ".TP\n\\fB" << roff(name) << "\\fR";
    if (option->get_type_size() != 0 && !option->get_positional()) out << " \\fI" << roff(option->get_type_name()) << "\\fR";
    out << '\n' << roff(option->get_description());
    if (!option->get_default_str().empty()) out << " (default: " << roff(option->get_default_str()) << ")";
    out << '\n';
  }
}

}  // namespace

// Returns an exit status when the program should end here, after help, the version or an error,
// and nothing when `line` is filled and its command should run.
std::optional<int> parse_command_line(const std::vector<std::string>& args, CommandLine& line, std::ostream& out,
                                      std::ostream& err) {
  // Clears what an earlier call may have left, and must come before make_app, which reads defaults
  // from `line`.
  line = CommandLine();
  auto app = make_app(line);
  // `tapdrift help` and `tapdrift help COMMAND` are --help.
  std::vector<std::string> words = args;
  if (!words.empty() && words[0] == "help") {
    words.erase(words.begin());
    // Keeps one word at most: `help sim extra` becomes `sim --help`, and `help` alone becomes
    // `--help`.
    words.resize(words.empty() ? 0 : 1);
    words.push_back("--help");
  }
  const auto commands = app->get_subcommands([](const CLI::App*) { return true; });
  // Tested before parsing so that a mistyped command gets a message of its own. A first word that
  // starts with a dash is an option and is left to CLI11; `help foo` also ends here, as its words
  // have been rewritten by now.
  if (!words.empty() && !words[0].empty() && words[0][0] != '-' &&
      std::none_of(commands.begin(), commands.end(), [&](const CLI::App* c) { return c->get_name() == words[0]; })) {
    err << "tapdrift: unknown command \"" << words[0] << "\"\nRun `tapdrift --help` for the commands.\n";
    return k_exit_usage;
  }
  // CLI11 takes the words last first.
  std::vector<std::string> reversed(words.rbegin(), words.rend());
  try {
    app->parse(reversed);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version by throwing too, with exit code 0. app->exit then prints
    // the requested text to `out`, and the caller still ends, with success.
    if (e.get_exit_code() == 0) {
      app->exit(e, out, err);
      return k_exit_done;
    }
    std::string command = "tapdrift";
    // Without a filter these are the commands met before the error, so a bad option of `serve` is
    // reported as "tapdrift serve: ..." and points to that command's help.
    for (const CLI::App* sub : app->get_subcommands()) command += " " + sub->get_name();
    err << command << ": " << e.what() << "\nRun `" << command << " --help` for the options.\n";
    return k_exit_usage;
  }
  const auto chosen = app->get_subcommands();
  // The options of `play` belong to that command, so a bare `tapdrift` plays with the initial
  // values, while `tapdrift --mute` is an error and has to be `tapdrift play --mute`.
  line.command = chosen.empty() ? Command::play : command_named(chosen[0]->get_name());
  return std::nullopt;
}

// Writes the page from the same definitions the parser uses, so a new option or command appears in
// it by itself. The text written out below does not follow such changes.
void write_man_page(std::ostream& out) {
  // Nothing is parsed into this; it gives make_app the initial values that appear as defaults.
  CommandLine line;
  auto app = make_app(line);
  out << ".TH TAPDRIFT 6 \"\" \"tapdrift " TAPDRIFT_VERSION "\" \"Games\"\n"
      << ".SH NAME\ntapdrift \\- a 3D arcade game for touch screens and the desktop\n"
      << ".SH SYNOPSIS\n\\fBtapdrift\\fR [\\fICOMMAND\\fR] [\\fIOPTIONS\\fR]\n"
      << ".br\n\\fBtapdrift\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR\n"
      << ".SH DESCRIPTION\n"
      << roff(app->get_description()) << '\n'
      << ".PP\nWith no command, \\fBtapdrift\\fR plays the game in a window. "
      << "Every run played is kept as a replay in the data folder (replays/).\n"
      << ".SH COMMANDS\n";
  for (const CLI::App* sub : app->get_subcommands([](const CLI::App*) { return true; })) {
    out << ".SS \\fBtapdrift " << sub->get_name() << "\\fR\n" << roff(sub->get_description()) << '\n';
    write_options(out, *sub);
  }
  // Written by hand because write_options leaves these two out.
  out << ".SH OPTIONS\n";
  out << ".TP\n\\fB\\-\\-help\\fR, \\fB\\-h\\fR\nPrint the commands, or after a command its options, and exit\n";
  out << ".TP\n\\fB\\-\\-version\\fR\nPrint the version and exit\n";
  // The exit statuses are spelled out again here, apart from k_exit_status and the footer of
  // `verify`, so a change to their meaning has to be made in all three places.
  out << ".SH EXIT STATUS\n0 done, 1 failed, 2 a bad command line or damaged input. For \\fBverify\\fR: 0 the run "
         "ends as claimed, 1 it does not, 2 the file is damaged, from another simulation version or over the "
         "frame limit.\n"
      << ".SH FILES\n.TP\n\\fI$XDG_DATA_HOME/tapdrift\\fR (or \\fI~/.local/share/tapdrift\\fR)\n"
      << "The preferences (prefs.txt and the generation before it, prefs.txt.prev) and the replays.\n";
}

}  // namespace cli
