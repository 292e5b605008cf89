// HTTP for the leaderboard client on a worker thread, and the key's file.
#include "leaderboard/http_transport.h"

#include <httplib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace leaderboard {

// The worker starts during construction and uses the mutex, the queues and the stop flag at once.
// The thread is declared last in the class so that these exist before it runs.
HttpTransport::HttpTransport(std::string base_url) : base_url_(std::move(base_url)), worker_([this] { work(); }) {}

HttpTransport::~HttpTransport() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that the worker cannot miss it between testing its condition and
    // falling asleep.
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
    // The answers are taken out under the lock, but their callbacks run without it: a callback may
    // send another request, which locks the same mutex and would otherwise deadlock.
    answered.swap(answered_);
  }
  for (Job& job : answered) job.done(job.response);
}

void HttpTransport::work() {
  httplib::Client http(base_url_);
  http.set_connection_timeout(3, 0);
  http.set_read_timeout(30, 0);  // a submission waits for its verification
  http.set_write_timeout(5, 0);
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queued_.empty(); });
      // Tested before a job is taken, so on shutdown the queued requests are left unsent and their
      // callbacks do not run.
      if (stopping_) return;
      job = std::move(queued_.front());
      queued_.pop_front();
    }
    // The lock is released by now, so sending and polling do not wait for the network.
    httplib::Headers headers;
    if (!job.request.key.empty()) headers.emplace("Authorization", "Bearer " + job.request.key);
    const std::string& path = job.request.path;
    httplib::Result r =
        job.request.method == "POST"  ? http.Post(path.c_str(), headers, job.request.body, "application/octet-stream")
        : job.request.method == "PUT" ? http.Put(path.c_str(), headers, job.request.body, "application/json")
                                      : http.Get(path.c_str(), headers);
    // Without a result the response keeps status 0, which the client reads as offline. The job is
    // still queued as answered, so its callback runs and the client's count of pending requests
    // falls.
    if (r) job.response = {.status = r->status, .body = r->body};
    std::lock_guard lock(mutex_);
    answered_.push_back(std::move(job));
  }
}

std::optional<std::string> FileKeyStore::load() {
  std::ifstream in(path_);
  std::string key;
  // Reading stops at white space, so the line end written by the save is not counted in the 64
  // characters. Any other length counts as no key.
  if (!(in >> key) || key.size() != 64) return std::nullopt;
  return key;
}

void FileKeyStore::save(const std::string& key) {
  // Written whole or not at all, readable by the player alone.
  const std::string temp = path_ + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << key << '\n';
    // On a failed write the key file from before stays as it was.
    if (!out.flush()) return;
  }
  ::chmod(temp.c_str(), 0600);
  std::error_code ec;
  // The form with an error code does not throw; if the rename fails, the client still holds the
  // key in memory for this session.
  std::filesystem::rename(temp, path_, ec);
}

}  // namespace leaderboard
