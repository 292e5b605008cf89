// HTTP for the leaderboard client on a worker thread.
#include "leaderboard/http_transport.h"

#include <httplib.h>

#include "leaderboard/server_origin.h"

namespace leaderboard {
namespace {

// What follows the origin in `url` ("/board" of "http://h:1/board/"), without its trailing "/".
std::string path_of(const std::string& url) {
  const auto colon = url.find("://");
  const auto slash = colon == std::string::npos ? std::string::npos : url.find('/', colon + 3);
  std::string path = slash == std::string::npos ? "" : url.substr(slash, url.find_first_of("?#", slash) - slash);
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

// `worker_` is the last member declared, so the mutex, queues and flag exist before its thread
// runs work().
HttpTransport::HttpTransport(std::string base_url)
    : origin_(origin_of(base_url).value_or("")), prefix_(path_of(base_url)), worker_([this] { work(); }) {}

HttpTransport::~HttpTransport() {
  {
    // Changed under the lock: otherwise the worker could test the flag, miss the wake-up and sleep
    // on, and join() would never return.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void HttpTransport::send(HttpRequest request, std::function<void(const HttpResponse&)> done) {
  {
    std::lock_guard lock(mutex_);
    queued_.push_back({std::move(request), std::move(done), {}});
  }
  wake_.notify_one();
}

void HttpTransport::poll() {
  std::deque<Job> answered;
  {
    std::lock_guard lock(mutex_);
    // The callbacks run after the lock is released, on the thread that calls poll(). One of them
    // may call send(), which takes the same non-recursive mutex.
    answered.swap(answered_);
  }
  for (Job& job : answered) job.done(job.response);
}

void HttpTransport::answer(httplib::Client& http, Job& job) const {
  httplib::Headers headers;
  if (!job.request.key.empty()) headers.emplace("Authorization", "Bearer " + job.request.key);
  const std::string path = prefix_ + job.request.path;
  httplib::Result r =
      job.request.method == "POST"  ? http.Post(path.c_str(), headers, job.request.body, "application/octet-stream")
      : job.request.method == "PUT" ? http.Put(path.c_str(), headers, job.request.body, "application/json")
                                    : http.Get(path.c_str(), headers);
  // Without an answer the response stays as send() made it, and the job still goes back so that
  // its callback runs.
  if (r) job.response = {.status = r->status, .body = r->body};
}

void HttpTransport::work() {
  httplib::Client http(origin_.empty() ? "http://127.0.0.1" : origin_);  // never used without one
  http.set_follow_location(false);
  http.set_connection_timeout(3, 0);
  http.set_read_timeout(30, 0);  // a submission waits for its verification
  http.set_write_timeout(5, 0);
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queued_.empty(); });
      // Tested before the queue is touched, so requests still waiting are dropped at shutdown.
      if (stopping_) return;
      job = std::move(queued_.front());
      queued_.pop_front();
    }
    // Runs without the lock, so send() and poll() do not wait for the network.
    if (!origin_.empty()) answer(http, job);
    std::lock_guard lock(mutex_);
    answered_.push_back(std::move(job));
  }
}

}  // namespace leaderboard
