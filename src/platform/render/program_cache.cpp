/*
 * Keeps linked GL programs between launches in one checksummed file. Opening it works out a key
 * for the current driver and loads the stored entries only if the whole file checks out; linking
 * then looks a program up by the hash of its two sources and falls back to compiling. Newly
 * compiled programs join the in-memory entries, and saving writes them all back if anything
 * changed. Opening has to come first, with a GL context current, because it decides whether
 * binaries are used at all.
 */
#include "platform/render/program_cache.h"

#include <GLES3/gl3.h>

#include <filesystem>
#include <string_view>

#include "platform/core/content_hash.h"
#include "platform/render/baked_bytes.h"

namespace platform::render {
namespace {

constexpr char k_magic[] = "tapdrift-programs";
constexpr std::uint32_t k_format = 1;
constexpr std::uint32_t k_max_programs = 64;
// 16 MiB for one binary, enforced both when taking it from the driver and when reading it from the
// file.
constexpr std::uint32_t k_max_binary = 16u << 20;

// The driver's side of keeping programs. WebGL hands none out, so the page never asks (nor carries
// the browser's stubs that only say so).
#ifdef __EMSCRIPTEN__
bool driver_gives_binaries() { return false; }
void ask_for_binary(GLuint) {}
bool load_binary(GLuint, std::uint32_t, const std::string&) { return false; }
bool read_binary(GLuint, std::uint32_t&, std::string&) { return false; }
#else
bool driver_gives_binaries() {
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  return formats > 0;
}
// Some drivers only keep what glGetProgramBinary needs when asked before the link.
void ask_for_binary(GLuint program) { glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE); }
bool load_binary(GLuint program, std::uint32_t format, const std::string& binary) {
  glProgramBinary(program, format, binary.data(), static_cast<GLsizei>(binary.size()));
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  return ok != 0;
}
bool read_binary(GLuint program, std::uint32_t& format, std::string& binary) {
  GLint length = 0;
  glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length <= 0 || static_cast<std::uint32_t>(length) > k_max_binary) return false;
  binary.resize(static_cast<std::size_t>(length));
  GLsizei written = 0;
  GLenum f = 0;
  glGetProgramBinary(program, length, &written, &f, binary.data());
  if (written <= 0) return false;
  // The driver may write fewer bytes than the length it announced, so the buffer is cut to what
  // was really written.
  binary.resize(static_cast<std::size_t>(written));
  format = f;
  return true;
}
#endif

unsigned compile(GLenum type, const char* source, std::string* error) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    if (error) *error = std::string("shader: ") + log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

unsigned compile_and_link(const char* vertex, const char* fragment, bool retrievable, std::string* error) {
  const unsigned vs = compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  const unsigned fs = compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  const GLuint program = glCreateProgram();
  if (retrievable) ask_for_binary(program);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // Both shaders are still attached, so GL only marks them for deletion and frees them along with
  // the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    if (error) *error = std::string("program: ") + log;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

std::uint64_t fold_string(std::uint64_t h, const GLubyte* s) {
  // glGetString may return null, which counts as empty text here.
  const std::string_view text = s ? reinterpret_cast<const char*>(s) : "";
  h = core::fnv1a(h, text.data(), text.size());
  return core::fnv1a(h, "", 1);  // the end of one string is not the start of the next
}

}  // namespace

void ProgramCache::open(const std::string& path) {
  path_ = path;
  entries_.clear();
  // With binaries_ left false, link() only compiles and save() has nothing to do.
  binaries_ = changed_ = false;
  reused_ = 0;
  if (path.empty()) return;
  binaries_ = driver_gives_binaries();
  if (!binaries_) return;
  driver_ = core::k_fnv1a_start;
  for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION}) {
    driver_ = fold_string(driver_, glGetString(name));
  }
  std::string bytes;
  if (!read_whole_file(path, bytes)) return;
  // Everything but the last 8 bytes, which are their sum: a damaged file is never handed to the driver.
  std::uint64_t sum = 0;
  if (bytes.size() < sizeof sum) return;
  std::memcpy(&sum, bytes.data() + bytes.size() - sizeof sum, sizeof sum);
  const std::string_view body(bytes.data(), bytes.size() - sizeof sum);
  changed_ = true;  // unless all of it reads back, it is written anew
  if (core::fnv1a(core::k_fnv1a_start, body.data(), body.size()) != sum) return;
  ByteReader in(body);
  std::uint32_t count = 0;
  std::uint64_t driver = 0;
  if (!in.header(k_magic, k_format) || !in.value(driver) || driver != driver_ || !in.value(count) ||
      count > k_max_programs)
    return;
  // The count was checked against k_max_programs above, so a bad one cannot cause a huge
  // allocation. Entries are read into a local vector, so a failure halfway leaves entries_ empty
  // rather than partly filled.
  std::vector<Entry> entries(count);
  for (Entry& e : entries) {
    if (!in.value(e.sources) || !in.value(e.format) || !in.text(e.binary, k_max_binary)) return;
  }
  if (!in.at_end()) return;
  entries_ = std::move(entries);
  changed_ = false;
}

unsigned ProgramCache::link(const char* vertex, const char* fragment, std::string* error) {
  // The + 1 hashes the terminating zero too, so "ab" with "c" and "a" with "bc" get different
  // keys.
  std::uint64_t sources = core::fnv1a(core::k_fnv1a_start, vertex, std::strlen(vertex) + 1);
  sources = core::fnv1a(sources, fragment, std::strlen(fragment) + 1);
  if (binaries_) {
    for (auto e = entries_.begin(); e != entries_.end(); ++e) {
      if (e->sources != sources) continue;
      const GLuint program = glCreateProgram();
      if (load_binary(program, e->format, e->binary)) {
        ++reused_;
        return program;
      }
      // Refused (the driver was rebuilt under the same name, say): the error it raised is not
      // the renderer's, and the program is compiled afresh.
      glDeleteProgram(program);
      while (glGetError() != GL_NO_ERROR) {
      }
      // Erasing invalidates the iterator, so the loop must end here. The fresh compile below can
      // then store a replacement under the same key.
      entries_.erase(e);
      changed_ = true;
      break;
    }
  }
  const unsigned program = compile_and_link(vertex, fragment, binaries_, error);
  if (!program || !binaries_) return program;
  Entry entry;
  entry.sources = sources;
  // A program that cannot be kept is still returned for use. Stopping at k_max_programs matters
  // because open() rejects a file with a higher count.
  if (read_binary(program, entry.format, entry.binary) && entries_.size() < k_max_programs) {
    entries_.push_back(std::move(entry));
    changed_ = true;
  }
  return program;
}

bool ProgramCache::save() {
  // Having nothing to write counts as success.
  if (path_.empty() || !binaries_ || !changed_) return true;
  ByteWriter out;
  out.header(k_magic, k_format);
  out.value(driver_);
  out.value(static_cast<std::uint32_t>(entries_.size()));
  for (const Entry& e : entries_) {
    out.value(e.sources);
    out.value(e.format);
    out.text(e.binary);
  }
  std::string bytes = out.bytes();
  // The sum covers every byte before it, header included, which is the same span open() checks.
  const std::uint64_t sum = core::fnv1a(core::k_fnv1a_start, bytes.data(), bytes.size());
  bytes.append(reinterpret_cast<const char*>(&sum), sizeof sum);
  std::error_code ec;
  // The error code overload reports failure without throwing, and a folder that could not be made
  // shows up as a failed write below. changed_ then stays set, so a later save() tries again.
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  if (!write_whole_file(path_, bytes)) return false;
  changed_ = false;
  return true;
}

}  // namespace platform::render
