#include "platform/backend/web_server.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/backend/beast.h"
#include "platform/backend/web_protocol.h"
#include "platform/ui/runtime.h"
#include "web_page_data.h"

// Closing a viewer's WebSocket closes the socket under its read-ahead buffer.
namespace boost::beast {
template <class TeardownHandler>
void async_teardown(role_type role, buffered_read_stream<tcp_stream, flat_buffer>& stream,
                    TeardownHandler&& handler) {
  async_teardown(role, stream.next_layer(), std::forward<TeardownHandler>(handler));
}
}  // namespace boost::beast

namespace krv {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr auto kRequestTimeout = std::chrono::seconds(30);
constexpr auto kStopGrace = std::chrono::seconds(2);
constexpr std::size_t kMaxInputMessage = 256;
// A failing accept that freed nothing is retried after this, doubling up to the longest.
constexpr auto kFirstAcceptPause = std::chrono::milliseconds(10);
constexpr auto kLongestAcceptPause = std::chrono::seconds(1);

// Sixteen random bytes become 32 hex digits, a length and alphabet that CheckWebToken would accept
// too.
ErrorOr<std::string> NewToken() {
  unsigned char bytes[16];
  std::size_t got = 0;
  // getrandom may be interrupted or deliver fewer bytes than asked, so the loop goes on until the
  // array is full; otherwise its tail would be uninitialised.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(std::string("cannot make a token: ") + std::strerror(errno), errno);
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

// Takes as long whatever the first difference is, so the answer tells nothing about the token.
bool SameSecret(std::string_view given, std::string_view expected) {
  // A length difference sets `differ` from the start, because the loop runs over `expected` alone
  // and would not notice extra characters at the end of `given`.
  unsigned char differ = given.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const char g = i < given.size() ? given[i] : '\0';
    differ |= static_cast<unsigned char>(g ^ expected[i]);
  }
  return differ == 0;
}

// The value of `name` in the query of `target` ("/ws?token=abc"), nullopt when absent.
std::optional<std::string_view> QueryValue(std::string_view target, std::string_view name) {
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // Requiring '=' right after the name keeps "tokens=x" from matching "token", and the size test
    // keeps that index in range. The first match wins, and its value is returned without
    // percent-decoding.
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
      return pair.substr(name.size() + 1);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

// Without a '?' find returns npos, and substr then gives the whole target. "/ws?token=abc" gives
// "/ws".
std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

std::string HostOf(const asio::ip::address& address) {
  return address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
}

// A server on every address is opened by the machine's name.
std::string HostForUrl(const tcp::endpoint& endpoint) {
  if (endpoint.address().is_unspecified()) {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') return name;
  }
  return HostOf(endpoint.address());
}

// As a browser names the origin of a page from http://HOST:PORT (no port when it is 80).
std::string OriginOf(const std::string& host, std::uint16_t port) {
  return "http://" + host + (port == 80 ? "" : ":" + std::to_string(port));
}

bool OutOfDescriptors(const beast::error_code& ec) {
  return ec == asio::error::no_descriptors || ec.value() == ENFILE;
}

bool OutOfMemory(const beast::error_code& ec) {
  return ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
}

}  // namespace

ErrorOr<void> CheckWebOrigin(const std::string& origin) {
  const std::size_t scheme = origin.find("://");
  if (scheme == std::string::npos ||
      (origin.compare(0, scheme, "http") != 0 && origin.compare(0, scheme, "https") != 0)) {
    return Error("an origin starts with http:// or https://, not '" + origin + "'");
  }
  const std::string_view host = std::string_view(origin).substr(scheme + 3);
  if (host.empty() || host.front() == ':') return Error("an origin names a host: '" + origin + "'");
  for (char c : host) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '[' ||
                         c == ']';
    if (!allowed) {
      return Error("an origin is a scheme, a host and a port and nothing else, not '" + origin +
                   "'");
    }
  }
  return {};
}

ErrorOr<void> CheckWebToken(const std::string& token) {
  if (token.size() < 16 || token.size() > 128) return Error("a token has 16 to 128 characters");
  for (char c : token) {
    // These characters need no escaping in a URL, so Url can insert the token as it is and
    // Authorised can compare it without decoding.
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.' || c == '~';
    if (!safe) return Error("a token holds only letters, digits and - _ . ~");
  }
  return {};
}

class Viewer;
class HttpSession;

// Everything on the server's thread, apart from the frame handed over (guarded by m_mutex) and
// the figures (atomics).
class WebServer::Core {
 public:
  explicit Core(WebServerOptions options)
      : m_options(std::move(options)),
        m_acceptor(m_io),
        m_acceptTimer(m_io),
        m_flushTimer(m_io),
        m_sent(ui::kScreenWidth, ui::kScreenHeight) {}

  ~Core() {
    if (m_reserve >= 0) ::close(m_reserve);
  }

  ErrorOr<void> Listen() {
    if (m_options.token.empty()) {
      m_options.token = TRY(NewToken());
    } else {
      TRY(CheckWebToken(m_options.token));
    }
    if (!m_options.origin.empty()) TRY(CheckWebOrigin(m_options.origin));
    beast::error_code ec;
    tcp::resolver resolver(m_io);
    auto found = resolver.resolve(m_options.address, std::to_string(m_options.port),
                                  tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) {
      return Error("cannot find the address " + m_options.address + ": " + ec.message(),
                   ec.value());
    }
    const tcp::endpoint endpoint = found.begin()->endpoint();
    m_acceptor.open(endpoint.protocol(), ec);
    if (!ec) m_acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) m_acceptor.bind(endpoint, ec);
    if (!ec) m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) m_acceptor.non_blocking(true, ec);  // TurnAwayOne must never wait
    if (ec) {
      return Error("cannot listen on " + m_options.address + ":" + std::to_string(m_options.port) +
                       ": " + ec.message(),
                   ec.value());
    }
    m_endpoint = m_acceptor.local_endpoint();
    m_reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return {};
  }

  void Run() {
    // The first accept is queued before the thread starts, since run() returns at once when the
    // io_context has no work.
    Accept();
    m_thread = std::thread([this] { m_io.run(); });
  }

  void Stop() {
    // Posted rather than called, so that the viewers, acceptor and timer are touched on the
    // server's thread alone. The join returns once Shutdown or a later handler has stopped m_io.
    asio::post(m_io, [this] { Shutdown(); });
    m_thread.join();
  }

  std::string Url() const {
    return "http://" + HostForUrl(m_endpoint) + ":" + std::to_string(m_endpoint.port()) +
           "/?token=" + m_options.token;
  }
  std::uint16_t Port() const { return m_endpoint.port(); }

  void Submit(const Surface& screen) {
    bool post = false;
    {
      std::lock_guard lock(m_mutex);
      m_pending.assign(screen.pixels().begin(), screen.pixels().end());
      // Only the first frame since the last take posts a Flush. Three frames submitted before it
      // runs overwrite each other in m_pending, and the third is the one sent.
      post = !m_flushScheduled;
      m_flushScheduled = true;
    }
    m_framesSubmitted.fetch_add(1);
    if (post) asio::post(m_io, [this] { Flush(false); });
  }

  WebServerStats Stats() const {
    // The figures are loaded one by one, so they need not belong to the same instant.
    return {.framesSubmitted = m_framesSubmitted.load(),
            .updatesSent = m_updatesSent.load(),
            .bytesSent = m_bytesSent.load(),
            .inputsQueued = m_inputsQueued.load(),
            .viewers = m_viewerCount.load()};
  }

  // Called by the connections, on the server's thread.
  bool Authorised(std::string_view target) const {
    const std::optional<std::string_view> token = QueryValue(target, "token");
    return token && SameSecret(*token, m_options.token);
  }
  const WebServerOptions& options() const { return m_options; }
  bool Stopping() const { return m_stopping; }
  // Whether `origin` is where the page of a connection that reached `local` comes from.
  bool OwnOrigin(std::string_view origin, const asio::ip::address& local) const;
  // A place among the viewers, taken when the upgrade is answered, so upgrades that arrive
  // together cannot all pass the limit before any of them has joined; Leave gives it back.
  bool TakeViewerPlace() {
    if (m_viewerPlaces >= m_options.maxViewers) return false;
    ++m_viewerPlaces;
    return true;
  }
  void Join(const std::shared_ptr<Viewer>& viewer);
  void Leave(const Viewer* viewer);
  // Connections that have not shown the token yet, oldest first: the first to go when the
  // descriptors run out.
  void Track(const std::shared_ptr<HttpSession>& session) { m_unproven.push_back(session); }
  void Input(std::string_view message) {
    if (std::optional<ui::InputEvent> event = web::ParseInput(message)) {
      m_inputsQueued.fetch_add(1);
      ui::QueueInput(*event);
    }
  }
  void CountSent(std::size_t bytes) {
    m_updatesSent.fetch_add(1);
    m_bytesSent.fetch_add(bytes);
  }

 private:
  void Accept();
  bool ShedOldestUnproven();
  bool TurnAwayOne();
  void PauseAccepting();
  void Flush(bool evenIfRecent);
  void Shutdown();

  WebServerOptions m_options;
  asio::io_context m_io{1};
  tcp::acceptor m_acceptor;
  tcp::endpoint m_endpoint;
  int m_reserve = -1;  // held open, to be given up for TurnAwayOne when none are left
  asio::steady_timer m_acceptTimer;
  SteadyClock::duration m_acceptPause = kFirstAcceptPause;
  std::vector<std::weak_ptr<HttpSession>> m_unproven;
  asio::steady_timer m_flushTimer;
  std::thread m_thread;

  std::mutex m_mutex;  // guards the two below
  std::vector<Pixel> m_pending;
  // True from a Submit until Flush takes the frame, including while the frame waits for the timer.
  bool m_flushScheduled = false;

  Surface m_sent;  // what every viewer shows once its queue is sent
  bool m_hasFrame = false;
  SteadyClock::time_point m_nextFlush{};
  std::vector<std::shared_ptr<Viewer>> m_viewers;  // those that joined
  int m_viewerPlaces = 0;                           // they and those still in the handshake
  bool m_stopping = false;

  std::atomic<std::uint64_t> m_framesSubmitted{0};
  std::atomic<std::uint64_t> m_updatesSent{0};
  std::atomic<std::uint64_t> m_bytesSent{0};
  std::atomic<std::uint64_t> m_inputsQueued{0};
  std::atomic<int> m_viewerCount{0};
};

// A viewer's stream reads first what came in behind its upgrade request (frames a client sent
// in the same packet), then the socket.
using ViewerStream = beast::buffered_read_stream<beast::tcp_stream, beast::flat_buffer>;

// One WebSocket: screen updates out through a bounded queue, input in.
class Viewer : public std::enable_shared_from_this<Viewer> {
 public:
  Viewer(tcp::socket socket, const beast::flat_buffer& readAhead, WebServer::Core& core)
      : m_ws(std::move(socket)), m_core(core) {
    beast::flat_buffer& buffer = m_ws.next_layer().buffer();
    buffer.commit(asio::buffer_copy(buffer.prepare(readAhead.size()), readAhead.data()));
  }

  void Accept(http::request<http::string_body> request) {
    // Browsers answer pings by themselves, so a viewer that only watches stays; one whose end
    // is gone answers nothing and is dropped.
    auto timeout = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeout.idle_timeout = m_core.options().idleTimeout;
    timeout.keep_alive_pings = true;
    m_ws.set_option(timeout);
    m_ws.read_message_max(kMaxInputMessage);
    m_ws.binary(true);
    m_ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      if (ec || self->m_core.Stopping()) return self->Drop();
      self->m_core.Join(self);
      self->Read();
    });
  }

  void Send(const std::shared_ptr<const std::string>& update) {
    if (m_closed) return;
    // The count includes the update being written. With a limit of 4 MiB and 3 MiB queued, an
    // update of 2 MiB drops the viewer.
    if (m_queuedBytes + update->size() > m_core.options().maxQueuedBytes) {
      Drop();  // too far behind: a fresh connection would get the whole screen again
      return;
    }
    m_queuedBytes += update->size();
    m_queue.push_back(update);
    // A WebSocket stream allows one write at a time. A size of 1 means the queue was idle;
    // otherwise the running write's handler goes on to this update.
    if (m_queue.size() == 1) Write();
  }

  // Closes the connection once the updates queued so far are out.
  void Finish() {
    // With updates still queued, the handler in Write sees this flag after the last one and closes
    // then.
    m_finishing = true;
    if (m_queue.empty()) Close();
  }

  void Drop() {
    if (m_closed) return;
    // Set before the socket closes, because closing makes pending reads and writes fail, and their
    // handlers call Drop again. Leave may release Core's reference, so the caller must hold one of
    // its own, as the handlers' `self` does.
    m_closed = true;
    beast::error_code ignored;
    beast::get_lowest_layer(m_ws).socket().close(ignored);
    m_core.Leave(this);
  }

 private:
  void Read() {
    m_ws.async_read(m_in, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Drop();
      // Binary messages are read but ignored.
      if (self->m_ws.got_text()) self->m_core.Input(beast::buffers_to_string(self->m_in.data()));
      // async_read appends to the buffer, so without this the next message would be joined to the
      // old one.
      self->m_in.consume(self->m_in.size());
      self->Read();
    });
  }

  void Write() {
    // The string has to live until the write completes, which is why it stays at the front of the
    // queue and is popped in the handler.
    m_ws.async_write(asio::buffer(*m_queue.front()),
                     [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
                       if (ec) return self->Drop();
                       self->m_core.CountSent(bytes);
                       // Takes off the amount Send added, not `bytes`, so the total returns to
                       // zero when the queue empties.
                       self->m_queuedBytes -= self->m_queue.front()->size();
                       self->m_queue.pop_front();
                       if (!self->m_queue.empty()) return self->Write();
                       if (self->m_finishing) self->Close();
                     });
  }

  void Close() {
    if (m_closed) return;
    m_ws.async_close(websocket::close_code::going_away,
                     [self = shared_from_this()](beast::error_code) { self->Drop(); });
  }

  websocket::stream<ViewerStream> m_ws;
  WebServer::Core& m_core;
  beast::flat_buffer m_in;
  // The strings are shared and constant, so one encoded update can sit in many viewers' queues
  // without being copied.
  std::deque<std::shared_ptr<const std::string>> m_queue;
  std::size_t m_queuedBytes = 0;
  bool m_finishing = false;
  bool m_closed = false;
};

// One HTTP connection until it asks for the page or becomes a WebSocket.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, WebServer::Core& core)
      : m_stream(std::move(socket)), m_core(core) {}

  void Start() {
    m_core.Track(shared_from_this());
    Read();
  }

  bool Proven() const { return m_proven; }

  // Ends the connection to free its descriptor; the pending read ends with an error.
  void Shed() { m_stream.close(); }

 private:
  void Read() {
    // A parser handles a single message, so each request on a kept connection gets a new one.
    // m_buffer stays, as it may already hold the start of the next request.
    m_parser.emplace();
    m_parser->header_limit(8192);
    m_parser->body_limit(0);
    // One deadline covers reading a request and writing its reply, and Read renews it for the
    // next. A kept connection that stays silent is closed after 30 seconds.
    m_stream.expires_after(kRequestTimeout);
    http::async_read(m_stream, m_buffer, *m_parser,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->Close();
                       self->Answer(self->m_parser->release());
                     });
  }

  void Answer(http::request<http::string_body> request) {
    const std::string_view target(request.target().data(), request.target().size());
    if (!m_core.Authorised(target)) return Reply(request, http::status::forbidden, {});
    m_proven = true;
    if (websocket::is_upgrade(request)) {
      if (PathOf(target) != "/ws" || !OwnOrigin(request)) {
        return Reply(request, http::status::forbidden, {});
      }
      if (m_core.Stopping() || !m_core.TakeViewerPlace()) {
        return Reply(request, http::status::service_unavailable, {});
      }
      m_stream.expires_never();
      std::make_shared<Viewer>(m_stream.release_socket(), m_buffer, m_core)
          ->Accept(std::move(request));
      return;
    }
    if (PathOf(target) != "/") return Reply(request, http::status::not_found, {});
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
      return Reply(request, http::status::method_not_allowed, {});
    }
    Reply(request, http::status::ok, kText_web_page);
  }

  // A browser names the origin of the page whose script opens the WebSocket.
  bool OwnOrigin(const http::request<http::string_body>& request) const {
    const auto origin = request.find(http::field::origin);
    if (origin == request.end()) return false;
    beast::error_code ec;
    const tcp::endpoint local = m_stream.socket().local_endpoint(ec);
    if (ec) return false;
    return m_core.OwnOrigin({origin->value().data(), origin->value().size()}, local.address());
  }

  void Reply(const http::request<http::string_body>& request, http::status status,
             std::string_view page) {
    // Shared with the completion handler, because async_write needs the response to outlive this
    // call.
    auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
    if (status == http::status::ok) {
      response->set(http::field::content_type, "text/html; charset=utf-8");
      response->set(http::field::cache_control, "no-store");
      response->set("Referrer-Policy", "no-referrer");
      response->set("X-Content-Type-Options", "nosniff");
      response->set("Content-Security-Policy",
                    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                    "connect-src 'self'");
      if (request.method() != http::verb::head) response->body() = std::string(page);
      response->keep_alive(request.keep_alive());
    } else {
      response->keep_alive(false);
    }
    response->prepare_payload();
    // prepare_payload has just set the length from the empty body, so it is replaced afterwards
    // with the length a GET would report.
    if (request.method() == http::verb::head && status == http::status::ok) {
      response->content_length(page.size());
    }
    http::async_write(m_stream, *response,
                      [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
                        if (ec || !response->keep_alive()) return self->Close();
                        self->Read();
                      });
  }

  void Close() {
    beast::error_code ignored;
    m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    m_stream.close();
  }

  beast::tcp_stream m_stream;
  WebServer::Core& m_core;
  beast::flat_buffer m_buffer;
  std::optional<http::request_parser<http::string_body>> m_parser;
  bool m_proven = false;  // a request with the token came
};

void WebServer::Core::Accept() {
  m_acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || m_stopping) return;
    if (!ec) {
      m_acceptPause = kFirstAcceptPause;
      std::erase_if(m_unproven, [](const std::weak_ptr<HttpSession>& session) {
        const std::shared_ptr<HttpSession> alive = session.lock();
        return !alive || alive->Proven();
      });
      std::make_shared<HttpSession>(std::move(socket), *this)->Start();
    } else if (OutOfDescriptors(ec)) {
      // Each way out frees or uses up one descriptor, so trying again at once is no spin.
      if (!ShedOldestUnproven() && !TurnAwayOne()) return PauseAccepting();
    } else if (OutOfMemory(ec)) {
      return PauseAccepting();
    }
    Accept();
  });
}

bool WebServer::Core::ShedOldestUnproven() {
  while (!m_unproven.empty()) {
    const std::shared_ptr<HttpSession> oldest = m_unproven.front().lock();
    m_unproven.erase(m_unproven.begin());
    if (oldest && !oldest->Proven()) {
      oldest->Shed();
      return true;
    }
  }
  return false;
}

// Takes the waiting connection with the reserve descriptor and closes it, so that its client
// hears at once that there is no room instead of waiting in the queue.
bool WebServer::Core::TurnAwayOne() {
  if (m_reserve < 0) return false;
  ::close(m_reserve);
  const int turnedAway = ::accept4(m_acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
  if (turnedAway >= 0) ::close(turnedAway);
  m_reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  return turnedAway >= 0;
}

void WebServer::Core::PauseAccepting() {
  m_acceptTimer.expires_after(m_acceptPause);
  m_acceptPause = std::min<SteadyClock::duration>(2 * m_acceptPause, kLongestAcceptPause);
  m_acceptTimer.async_wait([this](beast::error_code ec) {
    if (!ec && !m_stopping) Accept();
  });
}

bool WebServer::Core::OwnOrigin(std::string_view origin, const asio::ip::address& local) const {
  const std::uint16_t port = m_endpoint.port();
  std::vector<std::string> own = {OriginOf(HostForUrl(m_endpoint), port),
                                  OriginOf(HostOf(local), port)};
  // A name the server was started on, as a browser that was given it names the page.
  beast::error_code ec;
  asio::ip::make_address(m_options.address, ec);
  if (ec) own.push_back(OriginOf(m_options.address, port));
  if (local.is_loopback()) own.push_back(OriginOf("localhost", port));
  if (!m_options.origin.empty()) own.push_back(m_options.origin);
  const beast::string_view given(origin.data(), origin.size());
  return std::any_of(own.begin(), own.end(),
                     [&](const std::string& o) { return beast::iequals(o, given); });
}

void WebServer::Core::Join(const std::shared_ptr<Viewer>& viewer) {
  Flush(true);  // a newcomer starts from the latest frame, the others get it now too
  // Added after the flush, so that the flush sends the newcomer no partial update ahead of the
  // whole screen it needs as a base.
  m_viewers.push_back(viewer);
  m_viewerCount.store(static_cast<int>(m_viewers.size()));
  if (!m_hasFrame) return;  // the first update, whole, is on its way to everyone
  const Rect whole = m_sent.bounds();
  viewer->Send(std::make_shared<const std::string>(web::EncodeUpdate(m_sent, {&whole, 1})));
}

void WebServer::Core::Leave(const Viewer* viewer) {
  --m_viewerPlaces;
  std::erase_if(m_viewers, [&](const std::shared_ptr<Viewer>& v) { return v.get() == viewer; });
  m_viewerCount.store(static_cast<int>(m_viewers.size()));
  if (m_stopping && m_viewers.empty()) m_io.stop();
}

void WebServer::Core::Flush(bool evenIfRecent) {
  const SteadyClock::time_point now = SteadyClock::now();
  if (!evenIfRecent && now < m_nextFlush) {
    // Too early, so the frame stays in m_pending. With an interval of 16 ms, a flush at 100 and a
    // frame at 105, it goes out at 116. Setting the expiry cancels an earlier wait, whose handler
    // then sees an error and does nothing.
    m_flushTimer.expires_at(m_nextFlush);
    m_flushTimer.async_wait([this](beast::error_code ec) {
      if (!ec) Flush(false);
    });
    return;
  }
  Surface frame(m_sent.width(), m_sent.height());
  {
    std::lock_guard lock(m_mutex);
    // Join and Shutdown flush without knowing whether a frame is waiting, and a timer may fire
    // after one of them has taken it.
    if (!m_flushScheduled) return;
    // Cleared under the same lock as the copy, so a Submit that comes later posts a new Flush and
    // its frame is not lost.
    m_flushScheduled = false;
    // A submitted surface must not hold more pixels than m_sent, whose size `frame` has.
    std::copy(m_pending.begin(), m_pending.end(), frame.pixels().begin());
  }
  // Before the first frame m_sent shows nothing real, and comparing with it would leave out areas
  // that happen to be equal.
  std::vector<Rect> areas =
      m_hasFrame ? web::ChangedAreas(m_sent, frame) : std::vector<Rect>{frame.bounds()};
  m_sent = std::move(frame);
  m_hasFrame = true;
  m_nextFlush = now + std::chrono::milliseconds(m_options.frameIntervalMs);
  // With no one watching nothing is encoded: a newcomer is sent the whole of m_sent.
  if (areas.empty() || m_viewers.empty()) return;
  auto update = std::make_shared<const std::string>(web::EncodeUpdate(m_sent, areas));
  // Send may drop a viewer, which erases it from m_viewers. Looping over a copy keeps the
  // iteration valid and the viewer alive during the call.
  for (const std::shared_ptr<Viewer>& viewer : std::vector(m_viewers)) viewer->Send(update);
}

void WebServer::Core::Shutdown() {
  m_stopping = true;
  beast::error_code ignored;
  m_acceptor.close(ignored);
  m_acceptTimer.cancel();
  m_flushTimer.cancel();
  Flush(true);
  for (const std::shared_ptr<Viewer>& viewer : std::vector(m_viewers)) viewer->Finish();
  if (m_viewers.empty()) return m_io.stop();
  // A viewer that does not take its last update in time is not waited for.
  m_flushTimer.expires_after(kStopGrace);
  m_flushTimer.async_wait([this](beast::error_code ec) {
    if (ec) return;
    for (const std::shared_ptr<Viewer>& viewer : std::vector(m_viewers)) viewer->Drop();
    m_io.stop();
  });
}

ErrorOr<std::unique_ptr<WebServer>> WebServer::Start(WebServerOptions options) {
  auto core = std::make_unique<Core>(std::move(options));
  // On failure Core is destroyed before any thread exists. A WebServer is built only after Run, so
  // its destructor has a thread to join.
  TRY(core->Listen());
  core->Run();
  return std::unique_ptr<WebServer>(new WebServer(std::move(core)));
}

WebServer::WebServer(std::unique_ptr<Core> core) : m_core(std::move(core)) {}

WebServer::~WebServer() { m_core->Stop(); }

std::string WebServer::Url() const { return m_core->Url(); }
std::uint16_t WebServer::Port() const { return m_core->Port(); }
void WebServer::Submit(const Surface& screen) { m_core->Submit(screen); }
WebServerStats WebServer::Stats() const { return m_core->Stats(); }

}  // namespace krv
