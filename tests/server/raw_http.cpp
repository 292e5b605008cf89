// Raw HTTP over loopback sockets.
#include "raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace server_test {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for bytes until `deadline`; false when none came or the connection ended.
bool receive(int fd, std::string& into, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // The milliseconds are rounded towards zero, so less than one left counts as expired. Without
  // this check a negative count would reach poll, which takes it as waiting with no limit.
  if (left <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
  char buf[65536];
  const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  if (n <= 0) return false;
  into.append(buf, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

RawConnection::RawConnection(int port, const std::string& host, const std::string& source) {
  const bool v6 = host.find(':') != std::string::npos;
  fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_storage to{}, from{};
  socklen_t length = 0;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&to);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET6, host.c_str(), &a->sin6_addr);
    length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&to);
    a->sin_family = AF_INET;
    a->sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &a->sin_addr);
    length = sizeof *a;
    if (!source.empty()) {
      auto* f = reinterpret_cast<sockaddr_in*>(&from);
      f->sin_family = AF_INET;
      ::inet_pton(AF_INET, source.c_str(), &f->sin_addr);
      // The port in the zeroed `from` is 0, so the kernel picks a free one; the bind must come
      // before connect, which would otherwise choose the source address itself.
      if (::bind(fd_, reinterpret_cast<sockaddr*>(f), sizeof *f) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), length) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  // Without Nagle's delay, a small piece of a request goes out when the test sends it rather than
  // waiting for earlier bytes to be acknowledged.
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::send(std::string_view bytes) {
  while (fd_ >= 0 && !bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would by
    // default end the whole test process. The kernel may take only part of the bytes, hence the
    // loop.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return fd_ >= 0;
}

RawAnswer RawConnection::read(double timeout_seconds) {
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_seconds));
  RawAnswer answer;
  for (;;) {
    const auto end = pending_.find("\r\n\r\n");
    if (end != std::string::npos) {
      // Keeps the last header's own line ending and drops the blank line: the body starts at end +
      // 4.
      answer.head = pending_.substr(0, end + 2);
      std::size_t length = 0;
      // Both spellings are 16 characters long, the offset at which the number is read; with
      // neither present the length stays 0 and the body is empty.
      for (const char* name : {"Content-Length: ", "content-length: "})
        if (const auto at = answer.head.find(name); at != std::string::npos)
          length = std::strtoul(answer.head.c_str() + at + 16, nullptr, 10);
      if (pending_.size() >= end + 4 + length) {
        // The status follows the 9 characters of "HTTP/1.1 ".
        answer.status = std::atoi(answer.head.c_str() + 9);
        answer.body = pending_.substr(end + 4, length);
        // Bytes past this answer stay for the next read, so answers that arrive together come out
        // one by one.
        pending_.erase(0, end + 4 + length);
        return answer;
      }
    }
    if (fd_ < 0 || !receive(fd_, pending_, deadline)) return RawAnswer{};
  }
}

bool RawConnection::closed_within(double seconds) {
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    // Waits in slices of 50 ms, so the deadline is checked again even while nothing arrives.
    if (::poll(&p, 1, 50) <= 0) continue;
    char c;
    const ssize_t n = ::recv(fd_, &c, 1, 0);
    if (n <= 0) return true;
    return false;  // it sent something instead
  }
  return false;
}

RawAnswer exchange(int port, std::string_view bytes, double timeout_seconds) {
  RawConnection c(port);
  c.send(bytes);
  return c.read(timeout_seconds);
}

}  // namespace server_test
