/*
 * Serves a fixed map of pages over HTTP on loopback from one background thread. The constructor
 * binds and listens before it starts the thread, so url() and port() hold real values once it
 * returns. Each accepted connection is answered with blocking calls on that thread before the next
 * accept is posted, so requests run one after another and pages_ needs no lock.
 */
#pragma once
// A tiny web site on 127.0.0.1 for the review browser: fixed pages by path,
// 404 for the rest, one request per connection.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <map>
#include <string>
#include <thread>

namespace quilo::testing {

class LocalSite {
 public:
  explicit LocalSite(std::map<std::string, std::string> pages) : pages_(std::move(pages)), acceptor_(io_) {
    namespace net = boost::asio;
    const net::ip::tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), 0);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    // The bind asked for port 0, so the system picked a free port and the number is known only
    // now.
    port_ = acceptor_.local_endpoint().port();
    // An accept has to be pending before run() starts, because run() returns once it has no work
    // left.
    accept_next();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~LocalSite() {
    // The pending accept would keep run() going, so it is stopped before the join.
    io_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::uint16_t port() const { return port_; }

 private:
  void accept_next() {
    acceptor_.async_accept([this](boost::system::error_code error, boost::asio::ip::tcp::socket socket) {
      if (error) return;
      serve(std::move(socket));
      accept_next();
    });
  }

  void serve(boost::asio::ip::tcp::socket socket) {
    namespace http = boost::beast::http;
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request;
    boost::system::error_code error;
    http::read(socket, buffer, request, error);
    if (error) return;
    std::string target(request.target());
    // The query is cut off: "/missing?x=1" is looked up as "/missing". Without a '?' find gives
    // npos and the whole target stays.
    target = target.substr(0, target.find('?'));
    const auto page = pages_.find(target);
    http::response<http::string_body> response{
        page == pages_.end() ? http::status::not_found : http::status::ok, request.version()};
    response.set(http::field::content_type, "text/html; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    response.keep_alive(false);
    response.body() = page == pages_.end() ? "not here" : page->second;
    response.prepare_payload();
    http::write(socket, response, error);
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, error);
  }

  std::map<std::string, std::string> pages_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace quilo::testing
