// The byte layout shared by the files baked at build time (the font atlas, the sprite atlas) and the
// renderer's kept programs: a header (the file's kind, its format number, the byte order), then
// values in the machine's byte order, text as a length and its bytes. A reader that runs past the
// end or meets a bad length just reports failure: such a file is made again from its sources,
// never trusted.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform::render {

// Written as a number in the header: a machine of the other byte order reads it reversed.
inline constexpr std::uint32_t k_byte_order_mark = 0x01020304;

class ByteWriter {
 public:
  void header(std::string_view kind, std::uint32_t format) {
    text(kind);
    value(format);
    value(k_byte_order_mark);
  }
  template <class T>
  void value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void text(std::string_view s) {
    value(static_cast<std::uint32_t>(s.size()));
    bytes_.append(s);
  }
  void raw(const void* data, std::size_t n) { bytes_.append(static_cast<const char*>(data), n); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
  // True when the file starts with this kind's header, of this format and this machine's byte order.
  bool header(std::string_view kind, std::uint32_t format) {
    std::string read_kind;
    std::uint32_t read_format = 0, order = 0;
    return text(read_kind, 64) && read_kind == kind && value(read_format) && read_format == format && value(order) &&
           order == k_byte_order_mark;
  }
  template <class T>
  bool value(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (bytes_.size() - at_ < sizeof v) return false;
    std::memcpy(&v, bytes_.data() + at_, sizeof v);
    at_ += sizeof v;
    return true;
  }
  bool text(std::string& s, std::uint32_t max_length) {
    std::uint32_t n = 0;
    if (!value(n) || n > max_length || bytes_.size() - at_ < n) return false;
    s.assign(bytes_.data() + at_, n);
    at_ += n;
    return true;
  }
  bool raw(void* data, std::size_t n) {
    if (bytes_.size() - at_ < n) return false;
    std::memcpy(data, bytes_.data() + at_, n);
    at_ += n;
    return true;
  }
  bool at_end() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// The whole file, or false when it cannot be read.
bool read_whole_file(const std::string& path, std::string& bytes);
// Writes the file through a temporary one renamed over it; false when that fails.
bool write_whole_file(const std::string& path, const std::string& bytes);

}  // namespace platform::render
