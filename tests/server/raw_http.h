// A client that speaks HTTP byte by byte, as a hostile one would: it sends exactly the bytes it is
// given, when it is told to, from the loopback address it is told to, and reads answers with a
// deadline.
#pragma once

#include <string>
#include <string_view>

namespace server_test {

struct RawAnswer {
  int status = 0;  // 0: no whole answer before the deadline, or the connection closed first
  std::string head;
  std::string body;
};

class RawConnection {
 public:
  // Connects to `host` ("127.0.0.1", or "::1") at `port`; from the loopback address `source`
  // when given (any of 127.0.0.0/8 is this machine's).
  RawConnection(int port, const std::string& host = "127.0.0.1", const std::string& source = "");
  ~RawConnection();
  RawConnection(RawConnection&& other) noexcept : fd_(other.fd_), pending_(std::move(other.pending_)) {
    other.fd_ = -1;
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  // False once the server has closed or reset the connection.
  bool send(std::string_view bytes);
  // The next answer (headers and its Content-Length body).
  RawAnswer read(double timeout_seconds = 10);
  // True when the server closes the connection within the time, with nothing more sent.
  bool closed_within(double seconds);

 private:
  int fd_ = -1;
  std::string pending_;  // read past the last answer
};

// One request on a fresh connection: its answer.
RawAnswer exchange(int port, std::string_view bytes, double timeout_seconds = 10);

}  // namespace server_test
