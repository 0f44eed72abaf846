/*
 * Talks to the web server under test from the client's side, at three levels. HttpGet makes one
 * plain request, RawConnection sends hand-made bytes and reads back just the status, and WebViewer
 * holds a real WebSocket session. The viewer keeps its own copy of the screen: Receive takes one
 * binary message and counts it, and ApplyUpdate draws the PNG pieces inside it onto that copy.
 * ReadUntilShows repeats this until the copy equals an expected picture. UpgradeRequest and
 * MaskedTextFrame build the bytes with which a RawConnection can act as a WebSocket client.
 */
#include "tests/web/web_client.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/backend/beast.h"
#include "platform/gfx/image.h"
#include "platform/ui/runtime.h"

namespace krv::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

std::string HostOf(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

void Connect(tcp::socket& socket, std::uint16_t port) {
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
}

// Blocking reads give up after `timeout`, so a test that waits for a missing update fails.
void SetReadTimeout(tcp::socket& socket, std::chrono::milliseconds timeout) {
  // The time is split into whole seconds and the rest in microseconds: 2500 ms become 2 s and
  // 500000 us. A value of zero in both would mean no limit at all to the socket.
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// Reads `count` bytes, four at most, starting with the last, which is the highest: 0x40 0x01 gives
// 0x01 and then 0x0140, or 320. The caller checks beforehand that the bytes exist.
std::uint32_t LittleEndian(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    // Without the cast to unsigned char, a byte of 0x80 or more could turn negative and set all
    // the bits above it.
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

}  // namespace

// Opens a new connection for each request. An error status such as 404 is returned like any other
// answer, while a failed connection or read throws.
HttpAnswer HttpGet(std::uint16_t port, const std::string& target) {
  asio::io_context io;
  tcp::socket socket(io);
  Connect(socket, port);
  SetReadTimeout(socket, std::chrono::seconds(10));
  http::request<http::empty_body> request(http::verb::get, target, 11);
  request.set(http::field::host, HostOf(port));
  http::write(socket, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response);
  return {.status = static_cast<int>(response.result_int()),
          .contentType = std::string(response[http::field::content_type]),
          .body = response.body()};
}

// An update is a 2-byte count and then the pieces, each with a 12-byte header (x, y, width and
// height in 2 bytes, the PNG's length in 4) followed by the PNG. With one piece of 100 bytes the
// update is 2 + 12 + 100 = 114 bytes long. On false, pieces before the bad one have already been
// drawn.
bool ApplyUpdate(std::string_view update, Surface& screen) {
  if (update.size() < 2) return false;
  const std::uint32_t count = LittleEndian(update, 0, 2);
  std::size_t at = 2;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (update.size() < at + 12) return false;
    const int x = static_cast<int>(LittleEndian(update, at, 2));
    const int y = static_cast<int>(LittleEndian(update, at + 2, 2));
    const int w = static_cast<int>(LittleEndian(update, at + 4, 2));
    const int h = static_cast<int>(LittleEndian(update, at + 6, 2));
    const std::size_t length = LittleEndian(update, at + 8, 4);
    at += 12;
    if (update.size() < at + length) return false;
    const auto* png = reinterpret_cast<const std::uint8_t*>(update.data() + at);
    ErrorOr<Surface> piece = DecodePng({png, length});
    at += length;
    // The PNG must have the size its header announced and lie wholly on the screen, because the
    // copy below does no checks of its own.
    if (piece.IsError() || piece->width() != w || piece->height() != h ||
        x + w > screen.width() || y + h > screen.height()) {
      return false;
    }
    for (int row = 0; row < h; ++row) {
      std::memcpy(screen.row(y + row) + x, piece->row(row), sizeof(Pixel) * w);
    }
  }
  // Bytes left over after the last piece make the update invalid too.
  return at == update.size();
}

RawConnection::RawConnection(std::uint16_t port) {
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (m_fd < 0 || connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address)) {
    throw std::runtime_error(std::string("cannot connect: ") + std::strerror(errno));
  }
}

RawConnection::~RawConnection() { Close(); }

void RawConnection::Close() {
  if (m_fd >= 0) close(m_fd);
  // Marks the socket as closed, so the destructor does nothing after an explicit Close and cannot
  // close a descriptor number that has been given out again.
  m_fd = -1;
}

void RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, writing to a
    // connection the server has closed would raise SIGPIPE and end the whole test process.
    const ssize_t sent = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;  // the server has gone: what the test reads next shows it
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// Returns the status code, 0 when the connection ends before a full header has come, or -1 when
// the time runs out or the answer is not HTTP/1.1. The deadline covers all reads together, so a
// header that trickles in does not extend it.
int RawConnection::ReadStatus(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string header;
  while (header.find("\r\n\r\n") == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{m_fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) return -1;
    char bytes[512];
    // Frames that follow the header are read along with it and not needed.
    const ssize_t got = recv(m_fd, bytes, sizeof bytes, 0);
    if (got <= 0) return 0;
    header.append(bytes, static_cast<std::size_t>(got));
  }
  if (!header.starts_with("HTTP/1.1 ") || header.size() < 12) return -1;
  // "HTTP/1.1 " takes nine characters, so in "HTTP/1.1 403 Forbidden" the three from position 9
  // are "403".
  return std::stoi(header.substr(9, 3));
}

// An empty `host` or `origin` leaves its header out altogether, so a test can send a request that
// lacks it.
std::string UpgradeRequest(const std::string& target, const std::string& host,
                           const std::string& origin) {
  std::string request = "GET " + target + " HTTP/1.1\r\n";
  if (!host.empty()) request += "Host: " + host + "\r\n";
  if (!origin.empty()) request += "Origin: " + origin + "\r\n";
  return request +
         "Upgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

std::string MaskedTextFrame(std::string_view text) {
  // Up to 125 the length fits in the frame's second byte, beside the mask bit 0x80; longer texts
  // need extra length bytes that this function does not write.
  if (text.size() > 125) throw std::invalid_argument("a short frame only");
  const unsigned char mask[4] = {0x37, 0xFA, 0x21, 0x3D};
  std::string frame = {static_cast<char>(0x81), static_cast<char>(0x80 | text.size())};
  frame.append(reinterpret_cast<const char*>(mask), 4);
  // The four mask bytes repeat over the text: byte 5 is combined with mask[5 % 4], that is
  // mask[1].
  for (std::size_t i = 0; i < text.size(); ++i) frame += static_cast<char>(text[i] ^ mask[i % 4]);
  return frame;
}

// Kept out of the header behind a pointer. `io` is declared before `ws` because the stream is
// built on it and must be destroyed first.
struct WebViewer::Connection {
  asio::io_context io;
  websocket::stream<tcp::socket> ws{io};
  int refusal = 0;
  bool connected = false;
};

WebViewer::WebViewer(std::uint16_t port, const std::string& target, const std::string& origin,
                     int receiveBuffer)
    : m_connection(std::make_unique<Connection>()), m_screen(ui::kScreenWidth, ui::kScreenHeight) {
  tcp::socket& socket = m_connection->ws.next_layer();
  socket.open(tcp::v4());
  // Set between open and connect, because TCP settles the scale of its receive window while
  // connecting. A small buffer makes this viewer a slow reader sooner.
  if (receiveBuffer > 0) socket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
  Connect(socket, port);
  SetReadTimeout(socket, std::chrono::seconds(10));
  m_connection->ws.set_option(
      websocket::stream_base::decorator([origin](websocket::request_type& request) {
        if (!origin.empty()) request.set(http::field::origin, origin);
      }));
  // The asynchronous handshake, because only it keeps the answer of a refusal in Boost 1.74.
  websocket::response_type response;
  beast::error_code ec;
  m_connection->ws.async_handshake(response, HostOf(port), target,
                                   [&](beast::error_code result) { ec = result; });
  // Runs until the handshake's handler has been called, so the references to `response` and `ec`
  // it holds stay valid and both are final below.
  m_connection->io.run();
  m_connection->connected = !ec;
  if (ec) m_connection->refusal = static_cast<int>(response.result_int());
}

WebViewer::~WebViewer() = default;

bool WebViewer::Connected() const { return m_connection->connected; }
int WebViewer::Refusal() const { return m_connection->refusal; }

std::optional<std::string> WebViewer::Receive(std::chrono::milliseconds timeout) {
  if (!Connected()) return std::nullopt;
  SetReadTimeout(m_connection->ws.next_layer(), timeout);
  beast::flat_buffer buffer;
  beast::error_code ec;
  m_connection->ws.read(buffer, ec);
  // Updates are binary, so a text message counts as a failure and is left out of the byte and
  // update counts.
  if (ec || m_connection->ws.got_text()) return std::nullopt;
  m_bytes += buffer.size();
  ++m_updates;
  return beast::buffers_to_string(buffer.data());
}

bool WebViewer::ReadUpdate(std::chrono::milliseconds timeout) {
  const std::optional<std::string> update = Receive(timeout);
  return update && ApplyUpdate(*update, m_screen);
}

// The update is counted but not drawn, so the areas it changed stay out of date in m_screen until
// a later update covers them.
bool WebViewer::SkipUpdate(std::chrono::milliseconds timeout) {
  return Receive(timeout).has_value();
}

bool WebViewer::ReadUntilShows(const Surface& expected, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The comparison comes first, so a screen that already matches succeeds without reading. One
  // failed or invalid update ends the wait, and each read gets just the time left of the whole.
  while (m_screen != expected) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadUpdate(left)) return false;
  }
  return true;
}

void WebViewer::Send(const std::string& text) {
  m_connection->ws.text(true);
  m_connection->ws.write(asio::buffer(text));
}

}  // namespace krv::test
