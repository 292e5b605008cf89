// The replay's two forms, its checksum and base64url.
#include "replay/replay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

namespace replay {
namespace {

// Writes a replay to bytes and reads it back, in a binary and a text form that carry the same
// values. Both writers start from binary_content: encode_binary appends its CRC, and encode_text
// prints that same CRC as its last line. parse_replay picks a reader by the first bytes; each
// reader fills a Replay, passes it through check_content and returns a ParseResult instead of
// throwing on bad input. run_digest and canonical_run boil a replay down to what identifies its
// run, and the base64url pair turns bytes into link text and back.
constexpr std::string_view k_magic = "TDRP";
constexpr std::string_view k_text_magic = "tapdrift-replay";
// A key of the preference store or an operation's name is short; anything longer is damage.
constexpr std::size_t k_longest_name = 256;

// These words are the KIND column of the text form, and kind_of_word searches them, so changing
// one makes text files already written unreadable.
const char* kind_word(InputKind k) {
  switch (k) {
    case InputKind::touch:
      return "touch";
    case InputKind::ui_tap:
      return "ui";
    case InputKind::back:
      return "back";
    case InputKind::ad_close:
      return "ad_close";
    case InputKind::ad_click:
      return "ad_click";
    case InputKind::press:
      return "press";
    case InputKind::pause:
      return "pause";
    case InputKind::resume:
      return "resume";
  }
  // Reached only for a value outside the enum. kind_of_word matches no kind to "?", so a text file
  // holding it is refused.
  return "?";
}

// Asks kind_word for each kind instead of keeping a second table, so the two directions cannot
// drift apart. A new kind needs a case there and a higher k_input_kinds, or its word is never
// found here.
std::optional<InputKind> kind_of_word(std::string_view w) {
  for (int k = 0; k < k_input_kinds; ++k)
    if (w == kind_word(static_cast<InputKind>(k))) return static_cast<InputKind>(k);
  return std::nullopt;
}

// ---- Binary writing --------------------------------------------------------------------------

void put_varint(std::string& out, std::uint64_t v) {
  // Seven bits a byte, lowest first, with the top bit saying that more follow. 300 is 0x2c in its
  // low seven bits and 2 above them, so it goes out as 0xac 0x02. Zero skips the loop and still
  // takes one byte.
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Folds the sign into the lowest bit so that small negative numbers stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3. A plain cast would turn -1 into a ten-byte varint.
std::uint64_t zigzag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
// Undoes zigzag: 3 has its low bit set, so 1 is XORed with -1 and gives -2.
std::int64_t unzigzag(std::uint64_t v) { return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1); }

// Writes the exact bits of a 4- or 8-byte value, lowest byte first whatever the host's own order:
// 1.0f (0x3f800000) becomes 00 00 80 3f. Copying through memcpy keeps every bit, which the
// checksum and the comparison by bits depend on.
template <class T>
void put_bits(std::string& out, T value) {
  using U = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
  U bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (std::size_t i = 0; i < sizeof bits; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

void put_text(std::string& out, std::string_view s) {
  put_varint(out, s.size());
  out.append(s);
}

// What an input carries beyond its frame and kind: a tap's rectangle, a press's operation.
void put_event_payload(std::string& out, const InputEvent& e) {
  if (e.kind == InputKind::ui_tap) {
    put_bits(out, e.x);
    put_bits(out, e.y);
    put_bits(out, e.w);
    put_bits(out, e.h);
  } else if (e.kind == InputKind::press) {
    put_text(out, e.operation);
  }
}

// Everything but the checksum.
std::string binary_content(const Replay& r) {
  // The order of the fields here is the format. parse_binary reads them in the same order, and the
  // text form's checksum is taken over these bytes, so a change here alters the checksum of both
  // forms.
  std::string out(k_magic);
  put_varint(out, r.format_version);
  put_varint(out, r.sim_version);
  put_varint(out, r.seed);
  out.push_back(r.ads.offline ? 1 : 0);
  put_bits(out, r.ads.fill);
  put_bits(out, r.ads.load_delay_seconds);
  put_varint(out, r.ads.seed);
  put_bits(out, r.ads.interstitial_seconds);
  put_bits(out, r.ads.rewarded_seconds);
  put_varint(out, r.prefs.size());
  for (const auto& [key, value] : r.prefs) {
    put_text(out, key);
    put_varint(out, zigzag(value));
  }
  // Frame times: each distinct value once, then the runs as (index, count).
  std::vector<std::uint32_t> palette;
  // One palette index for each run, in step with r.frames. Runs of 0.016 x 100, 0.033 x 1 and
  // 0.016 x 50 give a palette of two values and the pairs (0,100), (1,1), (0,50).
  std::vector<std::size_t> index_of_run;
  for (const FrameRun& run : r.frames) {
    std::uint32_t bits;
    // Values are compared by their bits, not as floats, so 0.0 and -0.0 get separate entries and
    // each comes back exactly as it was.
    std::memcpy(&bits, &run.dt, sizeof bits);
    std::size_t i = 0;
    while (i < palette.size() && palette[i] != bits) ++i;
    if (i == palette.size()) palette.push_back(bits);
    index_of_run.push_back(i);
  }
  put_varint(out, palette.size());
  for (std::uint32_t bits : palette) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    put_bits(out, f);
  }
  put_varint(out, r.frames.size());
  for (std::size_t i = 0; i < r.frames.size(); ++i) {
    put_varint(out, index_of_run[i]);
    put_varint(out, r.frames[i].count);
  }
  put_varint(out, r.events.size());
  // Frames are stored as the distance from the input before, which keeps most heads short; the
  // first distance counts from frame 0.
  std::uint32_t at = 0;
  for (const InputEvent& e : r.events) {
    const std::uint64_t delta = e.frame >= at ? e.frame - at : 0;
    at = e.frame;
    // The low three bits hold the kind, the next one in_hooks, the rest the distance. A press in
    // the hooks three frames on is 3*16 + 8 + 5 = 61, a single byte. Kinds above 7 would run into
    // the in_hooks bit.
    put_varint(out, (delta << 4) | (e.in_hooks ? 8u : 0u) | static_cast<std::uint64_t>(e.kind));
    put_event_payload(out, e);
  }
  out.push_back(static_cast<char>(r.claim.outcome));
  put_varint(out, zigzag(r.claim.level));
  put_varint(out, zigzag(r.claim.score));
  put_bits(out, r.claim.digest);
  return out;
}

void put_crc(std::string& out, std::uint32_t crc) {
  // Lowest byte first, the order in which parse_binary puts the last four bytes together again.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((crc >> (8 * i)) & 0xff));
}

// ---- Binary reading --------------------------------------------------------------------------

class Reader {
 public:
  // Only a view is kept, so the bytes must outlive the Reader. Errors stick: after the first
  // failure the reads return zero or an empty string, so a caller may read several fields and ask
  // ok() once, before it trusts them.
  explicit Reader(std::string_view b) : b_(b) {}
  bool ok() const { return ok_; }
  // Cannot wrap below zero, as at_ moves only after a check against the size and fail() sets it to
  // the size exactly.
  std::size_t left() const { return b_.size() - at_; }

  std::uint64_t varint() {
    std::uint64_t v = 0;
    // Ten bytes at most, with shifts 0 to 63. A tenth byte that still asks for more falls out of
    // the loop and fails, so a long row of 0x80 bytes cannot shift past the width of v.
    for (int shift = 0; shift < 64; shift += 7) {
      if (at_ >= b_.size()) return fail();
      const auto byte = static_cast<std::uint8_t>(b_[at_++]);
      v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return v;
    }
    return fail();
  }
  std::uint32_t u32() {
    const std::uint64_t v = varint();
    // A larger number is refused, not cut down: 2^32 would otherwise read as 0 and pass for a
    // valid field.
    if (v > std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(fail());
    return static_cast<std::uint32_t>(v);
  }
  std::int32_t i32() {
    const std::int64_t v = unzigzag(varint());
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(fail());
    return static_cast<std::int32_t>(v);
  }
  std::uint8_t byte() {
    if (at_ >= b_.size()) return static_cast<std::uint8_t>(fail());
    return static_cast<std::uint8_t>(b_[at_++]);
  }
  // The counterpart of put_bits: gathers the bytes lowest first, then copies the bits into T. The
  // check on left() covers the whole value, so the loop needs none of its own.
  template <class T>
  T bits() {
    using U = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    if (left() < sizeof(U)) return static_cast<T>(fail());
    U v = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(static_cast<std::uint8_t>(b_[at_++])) << (8 * i);
    T out;
    std::memcpy(&out, &v, sizeof out);
    return out;
  }
  std::string text() {
    const std::uint64_t n = varint();
    // The length is tested against both limits before substr, so a damaged length can neither read
    // past the end nor ask for a large allocation.
    if (!ok_ || n > k_longest_name || n > left()) return fail(), std::string();
    std::string s(b_.substr(at_, n));
    at_ += n;
    return s;
  }
  // A count of items that take at least one byte each: more than the bytes left is damage.
  std::size_t count() {
    // Bounding the count by the bytes left keeps a short file from asking for billions of items.
    // On failure it returns 0, so the caller's loop does not start.
    const std::uint64_t n = varint();
    if (n > left()) return static_cast<std::size_t>(fail());
    return static_cast<std::size_t>(n);
  }

 private:
  std::uint64_t fail() {
    // Moving to the end along with clearing ok_ makes left() zero, so later reads run out of bytes
    // at once instead of resuming in the middle of a field.
    ok_ = false;
    at_ = b_.size();
    return 0;
  }
  std::string_view b_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

ParseResult damaged(std::string m) { return {ParseError::damaged, std::move(m), {}}; }

std::string version_message(const Replay& r) {
  // The format is named first, and alone when both versions differ.
  if (r.format_version != k_format_version)
    return "the replay's format is version " + std::to_string(r.format_version) + "; this program reads version " +
           std::to_string(k_format_version);
  return "the replay was recorded with simulation version " + std::to_string(r.sim_version) +
         "; this program computes version " + std::to_string(k_sim_version) +
         ", and the same inputs would not give the same run";
}

// What the two forms share: values a reader must refuse whichever form carried them.
std::string check_content(const Replay& r) {
  // A frame time of 0 is allowed; negative, infinite and NaN ones are not.
  for (const FrameRun& run : r.frames)
    if (!std::isfinite(run.dt) || run.dt < 0) return "a frame time is not a number of seconds from 0";
  // An input's frame counts the frames run before it, so with 600 frames the last usable one is
  // 599. A replay without frames can hold no inputs at all.
  const std::uint64_t frames = r.frame_count();
  std::uint32_t at = 0;
  for (const InputEvent& e : r.events) {
    // Several inputs may share a frame, but none may go back. ReplayRun::apply walks the list once
    // and run_digest stops at the first input past the end, and both lean on this order.
    if (e.frame < at) return "the inputs are not in the order of their frames";
    if (e.frame >= frames) return "an input comes after the last frame";
    at = e.frame;
    if (e.kind == InputKind::ui_tap &&
        !(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.w) && std::isfinite(e.h) && e.w > 0 && e.h > 0))
      return "a tap's position is not on a screen";
    if (e.kind == InputKind::press && e.operation.find('.') == std::string::npos)
      return "a pressed operation is not Class.Operation";
  }
  // parse_binary casts a raw byte to Outcome, so values other than the two named ones do get this
  // far.
  if (r.claim.outcome != Outcome::lost && r.claim.outcome != Outcome::finished) return "the claimed outcome is unknown";
  return "";
}

ParseResult parse_binary(std::string_view bytes) {
  // Four bytes of magic and four of checksum are the least there can be; below that, the
  // subtraction on the next line could wrap.
  if (bytes.size() < k_magic.size() + 4) return damaged("the replay is cut short");
  const std::string_view content = bytes.substr(0, bytes.size() - 4);
  std::uint32_t stored = 0;
  for (int i = 0; i < 4; ++i)
    stored |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[bytes.size() - 4 + i])) << (8 * i);
  // The reader sees neither the magic nor the checksum, so having nothing left after the claim
  // means the content ended exactly where it should.
  Reader in(content.substr(k_magic.size()));
  Replay r;
  r.format_version = in.u32();
  r.sim_version = in.u32();
  // Versions first: a file of another version is foreign even when the rest reads differently.
  if (in.ok() && (r.format_version != k_format_version || r.sim_version != k_sim_version)) {
    // The checksum is tested here too, so that a flipped bit in a version field is reported as
    // damage and not as a replay from another version.
    if (crc32(content) != stored) return damaged("the replay's checksum does not match its content");
    return {ParseError::foreign, version_message(r), r};
  }
  // From here on the bytes are those that were checksummed. That does not make them well formed,
  // since a file can be built with a matching checksum, so each bound below is still checked.
  if (crc32(content) != stored) return damaged("the replay's checksum does not match its content");
  r.seed = in.varint();
  r.ads.offline = in.byte() != 0;
  r.ads.fill = in.bits<double>();
  r.ads.load_delay_seconds = in.bits<double>();
  r.ads.seed = in.u32();
  r.ads.interstitial_seconds = in.bits<double>();
  r.ads.rewarded_seconds = in.bits<double>();
  for (std::size_t n = in.count(), i = 0; in.ok() && i < n; ++i) {
    std::string key = in.text();
    const std::int32_t value = in.i32();
    r.prefs.emplace_back(std::move(key), value);
  }
  std::vector<float> palette;
  {
    const std::size_t n = in.ok() ? static_cast<std::size_t>(in.varint()) : 0;
    // Each palette entry takes four bytes, so a quarter of what is left is a tighter bound than
    // count() would give.
    if (n > in.left() / 4) return damaged("the replay is cut short or not a replay");
    for (std::size_t i = 0; in.ok() && i < n; ++i) palette.push_back(in.bits<float>());
  }
  for (std::size_t n = in.count(), i = 0; in.ok() && i < n; ++i) {
    const std::uint64_t index = in.varint();
    const std::uint32_t count = in.u32();
    if (index >= palette.size()) return damaged("a frame time refers to no known value");
    r.frames.push_back({palette[index], count});
  }
  // Kept in 64 bits: a distance has at most 60 bits and the sum is checked after each step, so the
  // addition cannot wrap before the comparison sees it.
  std::uint64_t at = 0;
  for (std::size_t n = in.count(), i = 0; in.ok() && i < n; ++i) {
    const std::uint64_t head = in.varint();
    InputEvent e;
    const auto kind = static_cast<int>(head & 7);
    if (kind >= k_input_kinds) return damaged("an input of an unknown kind");
    e.kind = static_cast<InputKind>(kind);
    e.in_hooks = (head & 8) != 0;
    at += head >> 4;
    if (at > std::numeric_limits<std::uint32_t>::max()) return damaged("an input comes after the last frame");
    e.frame = static_cast<std::uint32_t>(at);
    if (e.kind == InputKind::ui_tap) {
      e.x = in.bits<float>();
      e.y = in.bits<float>();
      e.w = in.bits<float>();
      e.h = in.bits<float>();
    } else if (e.kind == InputKind::press) {
      e.operation = in.text();
    }
    r.events.push_back(std::move(e));
  }
  r.claim.outcome = static_cast<Outcome>(in.byte());
  r.claim.level = in.i32();
  r.claim.score = in.i32();
  r.claim.digest = in.bits<std::uint32_t>();
  // Tested only after the last field, since failures stick. It must come before the left() test,
  // because fail() leaves nothing over and a cut file would pass that one.
  if (!in.ok()) return damaged("the replay is cut short or not a replay");
  if (in.left() != 0) return damaged("the replay has bytes after its end");
  if (auto e = check_content(r); !e.empty()) return damaged(e);
  return {ParseError::none, "", std::move(r)};
}

// ---- Text ------------------------------------------------------------------------------------

std::string float_text(double v, int digits) {
  // Nine significant digits bring a float back exactly, and seventeen a double. Callers must pass
  // enough for the type, or the text form would read back as other bits and miss its own checksum.
  // The longest result, with sign, point and exponent, fits the buffer.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

bool read_number(const std::string& w, double& out) {
  // strtod on an empty string stops at its terminator and would pass for a valid 0, as with
  // "fill=" and nothing after it.
  if (w.empty()) return false;
  char* end = nullptr;
  out = std::strtod(w.c_str(), &end);
  return *end == '\0';
}
bool read_float(const std::string& w, float& out) {
  if (w.empty()) return false;
  char* end = nullptr;
  // Read straight to float: going through double would round twice and could land on a
  // neighbouring value.
  out = std::strtof(w.c_str(), &end);
  return *end == '\0';
}
template <class T>
bool read_whole(const std::string& w, T& out) {
  if (w.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would make a
  // good number fail.
  errno = 0;
  const long long v = std::strtoll(w.c_str(), &end, 10);
  // T is at most 32 bits wide: both of its ends fit in a long long.
  if (*end != '\0' || errno != 0 || v < static_cast<long long>(std::numeric_limits<T>::min()) ||
      v > static_cast<long long>(std::numeric_limits<T>::max()))
    return false;
  out = static_cast<T>(v);
  return true;
}
bool read_u64(const std::string& w, std::uint64_t& out) {
  // strtoull accepts a minus sign and wraps, so "-1" would become the largest 64-bit number.
  if (w.empty() || w[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoull(w.c_str(), &end, 10);
  return *end == '\0' && errno == 0;
}

ParseResult parse_text(std::string_view bytes) {
  std::istringstream in{std::string(bytes)};
  std::string line;
  Replay r;
  bool have_header = false, have_crc = false, have_claim = false;
  std::uint32_t stored = 0;
  int number = 0;
  std::vector<std::string> w;
  // The number counts blank lines and comment lines too, so it matches what an editor shows.
  auto bad = [&](const std::string& why) { return damaged("line " + std::to_string(number) + ": " + why); };
  while (std::getline(in, line)) {
    ++number;
    // getline leaves the carriage return of a file saved with CR LF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    w.clear();
    std::istringstream words(line);
    for (std::string word; words >> word;) w.push_back(word);
    // Skipped before the checksum rule below, so comments and blank lines may still follow the
    // crc32 line.
    if (w.empty() || w[0][0] == '#') continue;
    if (have_crc) return bad("nothing may follow the checksum");
    if (!have_header) {
      have_header = true;
      if (w.size() != 3 || w[0] != k_text_magic || w[1].rfind("format=", 0) != 0 || w[2].rfind("sim=", 0) != 0 ||
          !read_whole(w[1].substr(7), r.format_version) || !read_whole(w[2].substr(4), r.sim_version))
        return bad("expected: tapdrift-replay format=N sim=N");
      // Returned at once, since the lines after the header may follow other rules in another
      // version.
      if (r.format_version != k_format_version || r.sim_version != k_sim_version)
        return {ParseError::foreign, version_message(r), r};
      continue;
    }
    const std::string& c = w[0];
    if (c == "seed" && w.size() == 2) {
      if (!read_u64(w[1], r.seed)) return bad("the seed is a whole number from 0");
    } else if (c == "ads" && w.size() == 7) {
      // Both are read as doubles so that one loop can fill all six settings. A double holds each
      // 32-bit whole number exactly, so the seed loses nothing on the way.
      double offline = 0, seed = 0;
      const char* names[] = {"offline=", "fill=", "delay=", "seed=", "interstitial=", "rewarded="};
      double* slots[] = {&offline,
                         &r.ads.fill,
                         &r.ads.load_delay_seconds,
                         &seed,
                         &r.ads.interstitial_seconds,
                         &r.ads.rewarded_seconds};
      for (int i = 0; i < 6; ++i) {
        const std::string& word = w[static_cast<std::size_t>(i) + 1];
        const std::size_t n = std::strlen(names[i]);
        if (word.compare(0, n, names[i]) != 0 || !read_number(word.substr(n), *slots[i]))
          return bad(std::string("expected ") + names[i] + "NUMBER");
      }
      // Also refuses NaN, which passes both range tests but is unequal to its own floor.
      if (seed < 0 || seed > 4294967295.0 || seed != std::floor(seed)) return bad("the ads seed is a 32-bit number");
      r.ads.offline = offline != 0;
      r.ads.seed = static_cast<std::uint32_t>(seed);
    } else if (c == "pref" && w.size() == 3) {
      std::int32_t v = 0;
      // The same limit on length as in Reader::text, so a replay accepted as text is not refused
      // for a long key once it is written as binary.
      if (w[1].size() > k_longest_name || !read_whole(w[2], v)) return bad("expected: pref KEY VALUE (32-bit)");
      r.prefs.emplace_back(w[1], v);
    } else if (c == "frames" && w.size() == 3) {
      FrameRun run;
      if (!read_whole(w[1], run.count) || !read_float(w[2], run.dt)) return bad("expected: frames COUNT SECONDS");
      r.frames.push_back(run);
    } else if (c == "input" && w.size() >= 4) {
      InputEvent e;
      const auto kind = kind_of_word(w[3]);
      if (!read_whole(w[1], e.frame) || (w[2] != "gap" && w[2] != "hooks") || !kind)
        return bad("expected: input FRAME gap|hooks KIND ...");
      e.in_hooks = w[2] == "hooks";
      e.kind = *kind;
      const std::size_t args = e.kind == InputKind::ui_tap ? 4 : e.kind == InputKind::press ? 1 : 0;
      // The word count has to be settled before w[4] to w[7] are touched: a ui line has eight
      // words, a press line five, the others four.
      if (w.size() != 4 + args) return bad(std::string("wrong number of words for ") + w[3]);
      if (e.kind == InputKind::ui_tap &&
          !(read_float(w[4], e.x) && read_float(w[5], e.y) && read_float(w[6], e.w) && read_float(w[7], e.h)))
        return bad("expected: input FRAME PHASE ui X Y W H");
      if (e.kind == InputKind::press) {
        if (w[4].size() > k_longest_name) return bad("the operation's name is too long");
        e.operation = w[4];
      }
      r.events.push_back(std::move(e));
    } else if (c == "claim" && w.size() == 5) {
      if (w[1] != "lost" && w[1] != "finished") return bad("the claimed outcome is lost or finished");
      r.claim.outcome = w[1] == "finished" ? Outcome::finished : Outcome::lost;
      char* end = nullptr;
      const unsigned long digest = std::strtoul(w[4].c_str(), &end, 16);
      // The length is checked apart from strtoul, which would take fewer digits; the writer pads
      // to eight with zeros.
      if (!read_whole(w[2], r.claim.level) || !read_whole(w[3], r.claim.score) || w[4].size() != 8 || *end != '\0')
        return bad("expected: claim OUTCOME LEVEL SCORE DIGEST");
      r.claim.digest = static_cast<std::uint32_t>(digest);
      have_claim = true;
    } else if (c == "crc32" && w.size() == 2) {
      char* end = nullptr;
      const unsigned long v = std::strtoul(w[1].c_str(), &end, 16);
      if (w[1].size() != 8 || *end != '\0') return bad("the checksum is 8 hexadecimal digits");
      stored = static_cast<std::uint32_t>(v);
      have_crc = true;
    } else {
      return bad("unknown or malformed line \"" + line + "\"");
    }
  }
  // Both must have been seen: without have_claim, a file lacking that line would be judged on the
  // default claim.
  if (!have_claim || !have_crc) return damaged("the replay is cut short (no claim or no checksum)");
  if (auto e = check_content(r); !e.empty()) return damaged(e);
  // The values are written out as binary again and that is checksummed, so comments, spacing or
  // another spelling of the same number do no harm, while a changed value does. check_content runs
  // first, so the inputs are in frame order when their distances are taken.
  if (crc32(binary_content(r)) != stored) return damaged("the replay's checksum does not match its content");
  return {ParseError::none, "", std::move(r)};
}

}  // namespace

std::uint64_t Replay::frame_count() const {
  std::uint64_t n = 0;
  for (const FrameRun& run : frames) n += run.count;  // at most 2^32 runs of 2^32: no overflow
  return n;
}

std::uint32_t run_digest(std::uint32_t end_state, const std::vector<InputEvent>& events, std::uint64_t end_frame) {
  // The digest of the run's end is the starting value of the hash, so end and inputs are bound
  // into one number. With no inputs before end_frame it comes back unchanged.
  std::uint32_t h = end_state;
  auto mix = [&h](const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  };
  for (const InputEvent& e : events) {
    // Leaving the loop, not skipping, relies on the inputs being in frame order. With end_frame
    // 10, inputs of frames 0 to 9 count.
    if (e.frame >= end_frame) break;
    // The kind is widened to 32 bits so that the array has no padding bytes, whose content would
    // be arbitrary.
    const std::uint32_t head[2] = {e.frame, static_cast<std::uint32_t>(e.kind) | (e.in_hooks ? 8u : 0u)};
    mix(head, sizeof head);
    if (e.kind == InputKind::ui_tap) {
      const float at[4] = {e.x, e.y, e.w, e.h};
      mix(at, sizeof at);
    }
    mix(e.operation.data(), e.operation.size());
  }
  return h;
}

std::string canonical_run(const Replay& r, const std::vector<std::string>& read) {
  std::string out("tapdrift-run");
  put_varint(out, r.sim_version);
  put_varint(out, r.seed);
  // Sorted and without duplicates, so the order in which a caller lists its keys does not show in
  // the result.
  std::vector<std::string> keys = read;
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  put_varint(out, keys.size());
  for (const std::string& key : keys) {
    put_text(out, key);
    // The last value a file gives a key is the one the store holds.
    const std::pair<std::string, std::int32_t>* found = nullptr;
    for (const auto& pref : r.prefs)
      if (pref.first == key) found = &pref;
    // The presence byte keeps a key that is absent apart from one stored as 0.
    out.push_back(found ? 1 : 0);
    if (found) put_varint(out, zigzag(found->second));
  }
  std::vector<std::pair<float, std::uint64_t>> runs;  // joined runs may pass 2^32 frames
  for (const FrameRun& run : r.frames) {
    // Empty runs go first, so that they do not keep equal neighbours apart: 0.016 x 3, 0.02 x 0,
    // 0.016 x 2 comes out as one run of 0.016 x 5.
    if (run.count == 0) continue;
    if (!runs.empty() && std::memcmp(&runs.back().first, &run.dt, sizeof run.dt) == 0)
      runs.back().second += run.count;
    else
      runs.emplace_back(run.dt, run.count);
  }
  put_varint(out, runs.size());
  for (const auto& [dt, count] : runs) {
    put_bits(out, dt);
    put_varint(out, count);
  }
  put_varint(out, r.events.size());
  auto put_event = [&out](const InputEvent& e) {
    put_varint(out, e.frame);
    put_varint(out, (e.in_hooks ? 8u : 0u) | static_cast<std::uint64_t>(e.kind));
    put_event_payload(out, e);
  };
  // Takes the inputs one frame at a time and goes over each group twice, first those between
  // frames, then those of the hooks. Within a phase the recorded order stays. ReplayRun::step
  // hands them over in the same order.
  for (std::size_t i = 0; i < r.events.size();) {
    std::size_t end = i;
    while (end < r.events.size() && r.events[end].frame == r.events[i].frame) ++end;
    for (const bool hooks : {false, true})
      for (std::size_t j = i; j < end; ++j)
        if (r.events[j].in_hooks == hooks) put_event(r.events[j]);
    i = end;
  }
  return out;
}

std::uint32_t crc32(std::string_view bytes) {
  // Built once, on the first call. Each entry is what one byte value does to the checksum over
  // eight bit steps, so the loop below can work a byte at a time.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // Starts from all ones and is inverted at the end, so that leading zero bytes change the result.
  // Empty input gives 0.
  std::uint32_t c = 0xffffffffu;
  for (char ch : bytes) c = table[(c ^ static_cast<std::uint8_t>(ch)) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

std::string encode_binary(const Replay& r) {
  std::string out = binary_content(r);
  // The checksum is computed as an argument, before put_crc appends anything, so it covers just
  // the content.
  put_crc(out, crc32(out));
  return out;
}

std::string encode_text(const Replay& r) {
  std::ostringstream o;
  o << k_text_magic << " format=" << r.format_version << " sim=" << r.sim_version << '\n';
  o << "seed " << r.seed << '\n';
  o << "ads offline=" << (r.ads.offline ? 1 : 0) << " fill=" << float_text(r.ads.fill, 17)
    << " delay=" << float_text(r.ads.load_delay_seconds, 17) << " seed=" << r.ads.seed
    << " interstitial=" << float_text(r.ads.interstitial_seconds, 17)
    << " rewarded=" << float_text(r.ads.rewarded_seconds, 17) << '\n';
  for (const auto& [key, value] : r.prefs) o << "pref " << key << ' ' << value << '\n';
  for (const FrameRun& run : r.frames) o << "frames " << run.count << ' ' << float_text(run.dt, 9) << '\n';
  for (const InputEvent& e : r.events) {
    o << "input " << e.frame << ' ' << (e.in_hooks ? "hooks" : "gap") << ' ' << kind_word(e.kind);
    if (e.kind == InputKind::ui_tap)
      o << ' ' << float_text(e.x, 9) << ' ' << float_text(e.y, 9) << ' ' << float_text(e.w, 9) << ' '
        << float_text(e.h, 9);
    if (e.kind == InputKind::press) o << ' ' << e.operation;
    o << '\n';
  }
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", r.claim.digest);
  o << "claim " << (r.claim.outcome == Outcome::finished ? "finished" : "lost") << ' ' << r.claim.level << ' '
    << r.claim.score << ' ' << crc << '\n';
  std::snprintf(crc, sizeof crc, "%08x", crc32(binary_content(r)));
  o << "crc32 " << crc << '\n';
  return o.str();
}

// The magic must be the very first bytes: a comment line above the text header is refused here,
// although parse_text would skip it. Input shorter than a magic just compares unequal.
ParseResult parse_replay(std::string_view bytes) {
  if (bytes.substr(0, k_magic.size()) == k_magic) return parse_binary(bytes);
  if (bytes.substr(0, k_text_magic.size()) == k_text_magic) return parse_text(bytes);
  return damaged("not a replay (it starts with neither \"TDRP\" nor \"tapdrift-replay\")");
}

std::string to_base64url(std::string_view bytes) {
  static constexpr char k_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : bytes) {
    // Only the low `bits` bits of acc still matter. Older ones drift up and fall off the top,
    // which is harmless in an unsigned type and is why the mask is needed on output.
    acc = (acc << 8) | static_cast<std::uint8_t>(c);
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(k_digits[(acc >> bits) & 63]);
    }
  }
  // One or two bytes left over are filled up with zero bits. "M" is 01001101: 010011 gives T, and
  // the remaining 01 becomes 010000, which gives Q, so the result is "TQ".
  if (bits > 0) out.push_back(k_digits[(acc << (6 - bits)) & 63]);
  return out;
}

// Reverses to_base64url: "TQ" is 19 and 16, twelve bits, of which the top eight are 77, "M".
// Padding signs, spaces and line breaks are refused like any other foreign character. Empty text
// is valid and gives an empty string, not nullopt.
std::optional<std::string> from_base64url(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '-')
      v = 62;
    else if (c == '_')
      v = 63;
    else
      return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  // A lone digit carries fewer than 8 bits: no encoder writes it.
  if (bits >= 6) return std::nullopt;
  return out;
}

}  // namespace replay
