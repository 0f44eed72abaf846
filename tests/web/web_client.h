// A browser's side of the web display for tests and benchmarks: plain HTTP requests, and a
// WebSocket viewer that reads the screen updates into a surface of its own and sends input.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gfx/surface.h"

namespace krv::test {

struct HttpAnswer {
  int status = 0;
  std::string contentType;
  std::string body;
};

// GET `target` ("/?token=...") from 127.0.0.1:`port`, with Host 127.0.0.1:PORT.
HttpAnswer HttpGet(std::uint16_t port, const std::string& target);

// Draws `update` (one server message) onto `screen`; false when it is malformed.
bool ApplyUpdate(std::string_view update, Surface& screen);

// A connection to 127.0.0.1:`port` that speaks raw bytes, for what no client library sends:
// requests cut off, many at once, frames in the same packet as the upgrade request.
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  void Send(std::string_view bytes);
  // The status of the answer's first line once its header is in; 0 when the server closed the
  // connection before, -1 when neither happened within `timeout`.
  int ReadStatus(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void Close();

 private:
  int m_fd = -1;
};

// A WebSocket upgrade of `target` with these Host and Origin headers (none when empty).
std::string UpgradeRequest(const std::string& target, const std::string& host,
                           const std::string& origin);
// One text frame as a browser sends it: masked.
std::string MaskedTextFrame(std::string_view text);

class WebViewer {
 public:
  // Opens the WebSocket `target` ("/ws?token=...") on 127.0.0.1:`port` with `origin` as its
  // Origin header (none when empty). `receiveBuffer` > 0 shrinks the socket's buffer, for a
  // viewer that stalls. Connected() tells whether the handshake succeeded; Refusal() the HTTP
  // status when it did not.
  WebViewer(std::uint16_t port, const std::string& target, const std::string& origin,
            int receiveBuffer = 0);
  ~WebViewer();
  WebViewer(const WebViewer&) = delete;
  WebViewer& operator=(const WebViewer&) = delete;

  bool Connected() const;
  int Refusal() const;

  // Reads one update into Screen(); false when none came within `timeout` or it was bad.
  bool ReadUpdate(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads updates until Screen() equals `expected`; false when it did not within `timeout`.
  bool ReadUntilShows(const Surface& expected,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads one update and only counts it, as a viewer that spends nothing on drawing.
  bool SkipUpdate(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void Send(const std::string& text);

  const Surface& Screen() const { return m_screen; }
  std::uint64_t BytesReceived() const { return m_bytes; }
  std::uint64_t UpdatesReceived() const { return m_updates; }

 private:
  struct Connection;
  std::optional<std::string> Receive(std::chrono::milliseconds timeout);
  std::unique_ptr<Connection> m_connection;
  Surface m_screen;
  std::uint64_t m_bytes = 0;
  std::uint64_t m_updates = 0;
};

}  // namespace krv::test
