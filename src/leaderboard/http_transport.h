// The desktop's leaderboard Transport: HTTP with cpp-httplib on one worker thread, so the frame
// never waits on the network. Only for the native hosts; the browser uses fetch. Redirects are not
// followed: an answer that points elsewhere is an answer, and the request's key stays where it was
// sent.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "leaderboard/leaderboard_client.h"

namespace httplib {
class Client;
}

namespace leaderboard {

class HttpTransport final : public Transport {
 public:
  // `base_url` like "http://127.0.0.1:8087" (a path after it is put before every request's);
  // one that origin_of refuses gets no answer to anything. Requests give up after a few seconds.
  explicit HttpTransport(std::string base_url);
  // Waits for the request in flight (bounded by its timeouts); unsent ones are dropped.
  ~HttpTransport() override;

  const std::string& origin() const override { return origin_; }
  void send(HttpRequest request, std::function<void(const HttpResponse&)> done) override;
  void poll() override;

 private:
  struct Job {
    HttpRequest request;
    std::function<void(const HttpResponse&)> done;
    HttpResponse response;
  };
  void work();
  // Sends one request and waits for its answer (worker thread).
  void answer(httplib::Client& http, Job& job) const;

  std::string origin_, prefix_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queued_, answered_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace leaderboard
