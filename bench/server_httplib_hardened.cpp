// The comparison bench_server_http_attacks was measured against when the server's HTTP layer was
// chosen: cpp-httplib set up as well as it can be for hostile clients (a thread for each of
// 10,000 connections, TCP_NODELAY, the body cap, a long listen queue), answering the two routes
// the attacks use with what an empty server answers. Run it in place of tapdrift:
//   bench_server_http_attacks --exe build/release/bench/bench_server_httplib_hardened --scenario idle
// It takes `serve ...` arguments and ignores them, and listens on a free loopback port.
#include <httplib.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cstdio>

int main() {
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
  httplib::Server s;
  // A thread per connection is cpp-httplib's model: as many as the connections to be held.
  s.new_task_queue = [] { return new httplib::ThreadPool(10000); };
  s.set_read_timeout(10, 0);
  s.set_write_timeout(10, 0);
  s.set_keep_alive_timeout(60);
  s.set_keep_alive_max_count(100000);
  s.set_payload_max_length(256 * 1024);
  s.set_tcp_nodelay(true);
  int listen_fd = -1;
  s.set_socket_options([&listen_fd](socket_t sock) {
    httplib::default_socket_options(sock);
    listen_fd = sock;
  });
  s.Get("/api/v1/top",
        [](const httplib::Request&, httplib::Response& r) { r.set_content("{\"players\":[]}", "application/json"); });
  s.Post("/api/v1/players", [](const httplib::Request&, httplib::Response& r) {
    r.status = 201;
    r.set_content("{}", "application/json");
  });
  const int port = s.bind_to_any_port("127.0.0.1");
  if (listen_fd >= 0) ::listen(listen_fd, SOMAXCONN);
  std::printf("listening on http://127.0.0.1:%d\n", port);
  std::fflush(stdout);
  return s.listen_after_bind() ? 0 : 1;
}
