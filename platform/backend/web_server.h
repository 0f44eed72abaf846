// The web display's server: one page and one WebSocket over HTTP (Boost.Beast), on a thread of
// its own, so serving never holds the program up. The program hands it a copy of each frame;
// the thread sends every viewer the areas that changed, at most once per frame interval (frames
// that come faster are merged, the last one always goes out), and queues what the viewers tap
// and type as the runtime's input.
//
// Every request must carry the token (?token=...): the page and the WebSocket alike, else 403
// and nothing else. The WebSocket also needs an Origin header naming the address the server
// listens on (never the request's own Host header, which whoever sends it chooses), or the one
// origin a reverse proxy in front serves the page from. A viewer that falls too far behind
// (more than maxQueuedBytes unsent) is dropped, and so is one that answers no ping for
// idleTimeout.
//
// Out of file descriptors, the server makes room by closing the oldest connection that has not
// yet shown the token, or, when there is none, turns the newcomer away at once; it never spins
// on a failing accept.
#pragma once

#include <cstddef>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/error_or.h"
#include "platform/gfx/surface.h"

namespace krv {

struct WebServerOptions {
  std::string address = "127.0.0.1";  // a numeric address or a name
  std::uint16_t port = 0;             // 0: any free port
  std::string token = {};             // empty: a new one from the system's random source
  int frameIntervalMs = 16;
  std::size_t maxQueuedBytes = std::size_t{4} << 20;  // per viewer
  int maxViewers = 16;
  std::string origin = {};  // the Origin of the page behind a reverse proxy, if any
  std::chrono::milliseconds idleTimeout = std::chrono::seconds(300);  // pinged at half of it
};

struct WebServerStats {
  std::uint64_t framesSubmitted = 0;  // frames the program handed over
  std::uint64_t updatesSent = 0;      // updates written to viewers, all viewers together
  std::uint64_t bytesSent = 0;        // their bytes
  std::uint64_t inputsQueued = 0;     // messages from viewers that became input
  int viewers = 0;                    // connected now
};

// What a token may hold: URL-safe characters, 16 to 128 of them; an error says what is wrong.
ErrorOr<void> CheckWebToken(const std::string& token);

// What an origin may look like: http:// or https://, a host and an optional port, nothing
// after them ("https://krv.example.org", "http://10.0.0.2:8080").
ErrorOr<void> CheckWebOrigin(const std::string& origin);

class WebServer {
 public:
  // Listens and starts the thread; an error when it cannot listen.
  static ErrorOr<std::unique_ptr<WebServer>> Start(WebServerOptions options);
  // Sends the last frame handed over, closes every connection and joins the thread.
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // The address to open, token included.
  std::string Url() const;
  std::uint16_t Port() const;

  // From any thread: copies the frame and returns.
  void Submit(const Surface& screen);

  WebServerStats Stats() const;

  class Core;

 private:
  explicit WebServer(std::unique_ptr<Core> core);
  std::unique_ptr<Core> m_core;
};

}  // namespace krv
