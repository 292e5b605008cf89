// A leaderboard server for tests that only writes down what reaches it: on a free loopback port,
// in this process, it keeps each request's method, path and Authorization header, issues its own
// keys ("<name>-key-1", ...) to POST /api/v1/players, takes every run, and answers boards and
// "me" with nothing in them. Enough for a client to go through all its requests, and to show
// which key went where.
#pragma once

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class RecordingServer {
 public:
  struct Request {
    std::string method, path, authorization;
  };

  explicit RecordingServer(std::string name) : name_(std::move(name)) {
    auto record = [this](const httplib::Request& q) {
      std::lock_guard lock(mutex_);
      requests_.push_back({q.method, q.path, q.get_header_value("Authorization")});
    };
    http_.Post("/api/v1/players", [this, record](const httplib::Request& q, httplib::Response& r) {
      record(q);
      std::lock_guard lock(mutex_);
      r.status = 201;
      r.set_content("{\"key\":\"" + name_ + "-key-" + std::to_string(++issued_) + "\"}", "application/json");
    });
    http_.Post("/api/v1/runs", [record](const httplib::Request& q, httplib::Response& r) {
      record(q);
      r.status = 201;
      r.set_content("{\"run\":1}", "application/json");
    });
    http_.Get(".*", [record](const httplib::Request& q, httplib::Response& r) {
      record(q);
      r.set_content(q.path.find("/players/me") != std::string::npos ? "{\"levels\":[]}" : "{\"runs\":[]}",
                    "application/json");
    });
    port_ = http_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    // Listening before anyone can ask it to stop.
    while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~RecordingServer() {
    http_.stop();
    thread_.join();
  }
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Every Authorization header that reached it, in order ("" for none).
  std::vector<std::string> authorizations() const {
    std::vector<std::string> out;
    for (const Request& q : requests()) out.push_back(q.authorization);
    return out;
  }

 private:
  std::string name_;
  httplib::Server http_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  int issued_ = 0;
  std::thread thread_;
};

}  // namespace test_support
