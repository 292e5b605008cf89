// The leaderboard's HTTP/1.1 transport: one event loop (Boost.Asio) holds every connection, so a
// connection costs a little memory and no thread, however slow or idle its client; the routes run
// on a pool of threads of their own, since a submission waits for its verification. Every client
// is held to the parser's caps (http_parser.h) and to deadlines: idle between requests, for a
// request's headers, for its body and for the answer's write. Pipelined requests are answered in
// order. Answers go out at once (TCP_NODELAY).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "server/http_message.h"
#include "server/http_parser.h"

namespace server {

struct HttpServerOptions {
  HttpLimits limits;
  double idle_seconds = 5;     // waiting for a request: on a new connection, and between requests
  double header_seconds = 10;  // from a request's first byte to the end of its headers
  double body_seconds = 30;    // for the whole body, once the headers are in
  double write_seconds = 10;   // for an answer to be taken by the client
  int handler_threads = 64;    // routes running at once
};

class HttpServer {
 public:
  // Answers a request that reached the routes; called on a handler thread, many at once.
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  // The answer to a request refused before the routes (a cap, a deadline, bad framing).
  using Refuser = std::function<HttpResponse(int status, const std::string& message)>;
  // Called once per answer with the request as far as it was read and the milliseconds the
  // server spent on it; from any thread.
  using Logger = std::function<void(const HttpRequest&, const HttpResponse&, double ms)>;

  HttpServer(const HttpServerOptions& options, Handler handler, Refuser refuser, Logger logger);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds `host` (an address, "[v6 address]" or a name) and `port` (0: the system chooses) and
  // listens, without sharing the port: a port another program holds is an error. The port bound,
  // or -1 with `error` set.
  int listen(const std::string& host, int port, std::string& error);
  // Serves until stop(); then waits for the routes still running.
  void run();
  // From any thread.
  void stop();
  // Stops accepting, lets the requests under way finish and their answers go out (each
  // connection then closes; idle ones close at once), and stops once none is left or after
  // `seconds`, whichever comes first. From any thread.
  void drain(double seconds);

  struct Impl;  // the event loop, the listener and the pool: http_server.cpp's alone

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace server
