// Boost.Beast and Asio, as the web display and its tests include them.
#pragma once

// clang-format off
#include <utility>  // first: the Asio headers of Boost 1.74 use std::exchange without it
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
// clang-format on
