// The desktop's leaderboard Transport: HTTP with cpp-httplib on one worker thread, so the frame
// never waits on the network. Only for the native hosts; the browser uses fetch.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "leaderboard/leaderboard_client.h"

namespace leaderboard {

class HttpTransport final : public Transport {
 public:
  // `base_url` like "http://127.0.0.1:8087". Requests give up after a few seconds.
  explicit HttpTransport(std::string base_url);
  // Waits for the request in flight (bounded by its timeouts); unsent ones are dropped.
  ~HttpTransport() override;

  void send(HttpRequest request, std::function<void(const HttpResponse&)> done) override;
  void poll() override;

 private:
  struct Job {
    HttpRequest request;
    std::function<void(const HttpResponse&)> done;
    HttpResponse response;
  };
  void work();

  std::string base_url_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queued_, answered_;
  bool stopping_ = false;
  std::thread worker_;
};

// The key in a file of its own in the data folder (never in the preferences: replays carry those).
class FileKeyStore final : public KeyStore {
 public:
  explicit FileKeyStore(std::string path) : path_(std::move(path)) {}
  std::optional<std::string> load() override;
  void save(const std::string& key) override;

 private:
  std::string path_;
};

}  // namespace leaderboard
