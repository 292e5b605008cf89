// Connections on one event loop; routes on a thread pool.
#include "server/http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <functional>
#include <map>

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

std::chrono::steady_clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

std::string peer_address(const tcp::socket& socket) {
  boost::system::error_code ec;
  const auto endpoint = socket.remote_endpoint(ec);
  if (ec) return "-";
  asio::ip::address a = endpoint.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  return a.to_string();
}

// After an answer that ends the connection, what the client still sends is read and dropped for
// this long (or this much), so that closing does not reset the connection before the client has
// read the answer.
constexpr double k_linger_seconds = 2;
constexpr std::size_t k_linger_bytes = 1 << 20;

}  // namespace

struct HttpServer::Impl {
  Impl(const HttpServerOptions& o, Handler h, Refuser r, Logger l)
      : options(o),
        handler(std::move(h)),
        refuser(std::move(r)),
        logger(std::move(l)),
        acceptor(io),
        retry(io),
        drain_timer(io),
        pool(static_cast<std::size_t>(std::max(1, o.handler_threads))) {}

  void accept();
  // Stops the loop once no connection is in the middle of a request, or at `deadline`.
  void check_drained(Clock::time_point deadline);

  HttpServerOptions options;
  Handler handler;
  Refuser refuser;
  Logger logger;
  asio::io_context io{1};
  tcp::acceptor acceptor;
  asio::steady_timer retry;  // after an accept that failed (no file descriptors left, say)
  asio::steady_timer drain_timer;
  // On the loop's thread only: connections between a request's first byte and the end of its
  // answer (its linger included), and whether the server is draining.
  int busy = 0;
  bool draining = false;
  // Connections waiting for their next request, by number: a drain closes them at once.
  std::map<std::uint64_t, std::function<void()>> idle;
  std::uint64_t next_session = 0;
  asio::thread_pool pool;
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(HttpServer::Impl& server, tcp::socket socket)
      : server_(server),
        socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        buffer_(server.options.limits.max_header_bytes + server.options.limits.max_body_bytes + 65536) {}

  void start() {
    boost::system::error_code ec;
    socket_.set_option(tcp::no_delay(true), ec);
    remote_ = peer_address(socket_);
    wait_for_request();
  }

 private:
  enum class Phase { idle, header, body, handling, writing, closing };

  // The deadline of the phase begun now; when it passes, the socket's operations are cancelled
  // and the phase's handler sees `timed_out_`.
  void deadline(Phase phase, double s) {
    phase_ = phase;
    timed_out_ = false;
    const unsigned generation = ++generation_;
    timer_.expires_after(seconds(s));
    timer_.async_wait([self = shared_from_this(), generation](boost::system::error_code ec) {
      if (ec || generation != self->generation_) return;
      self->timed_out_ = true;
      boost::system::error_code ignored;
      self->socket_.cancel(ignored);
    });
  }
  void no_deadline(Phase phase) {
    phase_ = phase;
    ++generation_;
    timer_.cancel();
  }

  // An idle connection holds no buffer: it waits for the socket to be readable, and only then
  // reads.
  // Counted while a request is under way, so that a draining server waits for it.
  void set_busy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    server_.busy += busy ? 1 : -1;
  }

  void wait_for_request() {
    set_busy(false);
    // A draining server takes no new request; what a client pipelined is left unread.
    if (server_.draining) return close();
    if (buffer_.size() > 0) return read_header();
    buffer_.shrink_to_fit();
    deadline(Phase::idle, server_.options.idle_seconds);
    server_.idle[number_] = [weak = weak_from_this()] {
      if (auto self = weak.lock()) {
        boost::system::error_code ignored;
        self->socket_.cancel(ignored);
      }
    };
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](boost::system::error_code ec) {
      self->server_.idle.erase(self->number_);
      if (ec) return self->close();
      if (self->server_.draining) return self->close();
      self->read_header();
    });
  }

  void read_header() {
    set_busy(true);
    parser_.emplace();
    limit_parser(*parser_, server_.options.limits);
    deadline(Phase::header, server_.options.header_seconds);
    http::async_read_header(
        socket_, buffer_, *parser_,
        [self = shared_from_this()](boost::system::error_code ec, std::size_t) { self->on_header(ec); });
  }

  void on_header(boost::system::error_code ec) {
    if (ec) return failed(ec);
    if (auto refused = check_framing(parser_->get())) return refuse(*refused);
    const auto expect = parser_->get()[http::field::expect];
    if (beast::iequals(expect, "100-continue") && !parser_->is_done()) {
      // The client waits for a word before it sends the body: give it, since the headers passed.
      static constexpr std::string_view k_continue = "HTTP/1.1 100 Continue\r\n\r\n";
      deadline(Phase::writing, server_.options.write_seconds);
      return asio::async_write(socket_, asio::buffer(k_continue.data(), k_continue.size()),
                               [self = shared_from_this()](boost::system::error_code e, std::size_t) {
                                 if (e) return self->close();
                                 self->read_body();
                               });
    }
    read_body();
  }

  void read_body() {
    if (parser_->is_done()) return dispatch();
    deadline(Phase::body, server_.options.body_seconds);
    http::async_read(socket_, buffer_, *parser_,
                     [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                       if (ec) return self->failed(ec);
                       self->dispatch();
                     });
  }

  // A read that did not give a whole request.
  void failed(boost::system::error_code ec) {
    const bool nothing_read = phase_ == Phase::header && parser_ && !parser_->got_some() && buffer_.size() == 0;
    if (timed_out_) {
      if (nothing_read) return close();
      return refuse({408, phase_ == Phase::header ? "the request's headers took too long to arrive"
                                                  : "the request's body took too long to arrive"});
    }
    // The client went away, between requests or in the middle of one: nobody to answer.
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
        ec == asio::error::operation_aborted || ec == http::error::partial_message)
      return close();
    refuse(refusal_for(ec));
  }

  // Answers without the routes, and ends the connection: what follows in the stream cannot be
  // trusted to start where this request ends.
  void refuse(const HttpRefusal& refusal) {
    HttpRequest partial;
    if (parser_ && parser_->is_header_done()) {
      partial.method = std::string(parser_->get().method_string());
      const std::string_view target(parser_->get().target().data(), parser_->get().target().size());
      partial.path = percent_decode(target.substr(0, target.find('?')));
    }
    partial.remote_addr = remote_;
    HttpResponse response = server_.refuser(refusal.status, refusal.message);
    server_.logger(partial, response, 0);
    parser_.reset();
    write(std::move(response), false);
  }

  void dispatch() {
    keep_alive_ = parser_->get().keep_alive();
    head_ = parser_->get().method() == http::verb::head;
    auto request = std::make_shared<HttpRequest>(to_request(parser_->get(), remote_));
    parser_.reset();
    no_deadline(Phase::handling);
    asio::post(server_.pool, [self = shared_from_this(), request] {
      const auto start = Clock::now();
      HttpResponse response = self->server_.handler(*request);
      self->server_.logger(*request, response, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      asio::post(self->socket_.get_executor(), [self, response = std::move(response)]() mutable {
        self->write(std::move(response), self->keep_alive_);
      });
    });
  }

  void write(HttpResponse response, bool keep_alive) {
    auto message = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(response.status), 11);
    if (!response.content_type.empty()) message->set(http::field::content_type, response.content_type);
    for (auto& [name, value] : response.headers) message->insert(name, value);
    if (server_.draining) keep_alive = false;
    message->keep_alive(keep_alive);
    message->body() = std::move(response.body);
    message->prepare_payload();
    if (head_) message->body().clear();  // the length of the GET's body, without it
    deadline(Phase::writing, server_.options.write_seconds);
    http::async_write(socket_, *message,
                      [self = shared_from_this(), message, keep_alive](boost::system::error_code ec, std::size_t) {
                        if (ec) return self->close();
                        if (!keep_alive) return self->linger();
                        self->head_ = false;
                        self->wait_for_request();
                      });
  }

  void linger() {
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    deadline(Phase::closing, k_linger_seconds);
    drain(0);
  }
  void drain(std::size_t drained) {
    buffer_.clear();
    if (drained > k_linger_bytes) return close();
    socket_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this(), drained](boost::system::error_code ec, std::size_t n) {
                              if (ec) return self->close();
                              self->drain(drained + n);
                            });
  }

  void close() {
    set_busy(false);
    server_.idle.erase(number_);
    no_deadline(Phase::closing);
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

  HttpServer::Impl& server_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  std::string remote_;
  Phase phase_ = Phase::idle;
  unsigned generation_ = 0;
  bool timed_out_ = false;
  bool keep_alive_ = true;
  bool head_ = false;
  bool busy_ = false;
  std::uint64_t number_ = server_.next_session++;
};

}  // namespace

void HttpServer::Impl::check_drained(Clock::time_point deadline) {
  if (busy == 0 || Clock::now() >= deadline) return io.stop();
  drain_timer.expires_after(std::chrono::milliseconds(20));
  drain_timer.async_wait([this, deadline](boost::system::error_code ec) {
    if (!ec) check_drained(deadline);
  });
}

void HttpServer::Impl::accept() {
  acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of file descriptors, most likely: try again shortly rather than spin.
      retry.expires_after(std::chrono::milliseconds(50));
      retry.async_wait([this](boost::system::error_code e) {
        if (!e) accept();
      });
      return;
    }
    std::make_shared<Session>(*this, std::move(socket))->start();
    accept();
  });
}

HttpServer::HttpServer(const HttpServerOptions& options, Handler handler, Refuser refuser, Logger logger)
    : impl_(std::make_unique<Impl>(options, std::move(handler), std::move(refuser), std::move(logger))) {}

HttpServer::~HttpServer() {
  impl_->io.stop();
  impl_->pool.join();
}

int HttpServer::listen(const std::string& host_text, int port, std::string& error) {
  std::string host = host_text;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  boost::system::error_code ec;
  tcp::endpoint endpoint;
  const auto address = asio::ip::make_address(host, ec);
  if (!ec) {
    endpoint = tcp::endpoint(address, static_cast<unsigned short>(port));
  } else {
    tcp::resolver resolver(impl_->io);
    const auto found = resolver.resolve(host, std::to_string(port), ec);
    if (ec || found.empty()) {
      error = "cannot find the address of " + host_text;
      return -1;
    }
    endpoint = found.begin()->endpoint();
  }
  // SO_REUSEADDR lets a restarted server take its port back from connections still closing; on
  // Linux it never lets a second server listen on a port one already listens on (SO_REUSEPORT
  // would, and the two would split the clients).
  tcp::acceptor& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (ec == asio::error::address_in_use) {
    error = host_text + ':' + std::to_string(port) +
            " is already in use by another program (another tapdrift serve?); stop it or choose another --listen";
    return -1;
  }
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + host_text + ':' + std::to_string(port) + ": " + ec.message();
    return -1;
  }
  return acceptor.local_endpoint().port();
}

void HttpServer::run() {
  asio::post(impl_->io, [this] { impl_->accept(); });
  impl_->io.run();
  impl_->pool.join();
}

void HttpServer::drain(double seconds_allowed) {
  asio::post(impl_->io, [this, seconds_allowed] {
    boost::system::error_code ignored;
    impl_->acceptor.close(ignored);
    impl_->draining = true;
    // Closing one takes it out of the map: take them out first.
    auto idle = std::move(impl_->idle);
    impl_->idle.clear();
    for (auto& [number, close] : idle) close();
    impl_->check_drained(Clock::now() + seconds(seconds_allowed));
  });
}

void HttpServer::stop() {
  asio::post(impl_->io, [this] {
    boost::system::error_code ignored;
    impl_->acceptor.close(ignored);
    impl_->io.stop();
  });
}

}  // namespace server
