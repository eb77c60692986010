// "tcp:HOST:PORT" as a port: a TCP connection to a test harness, another
// program or a serial server on the network, with the builtins working on
// it as on a line (the line settings have no meaning there).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "serial/unique_fd.h"

namespace zx {

struct TcpAddress {
  std::string host;  // a name, an IPv4 address, or an IPv6 address without brackets
  std::string port;  // a number or a service name
};

bool IsTcpDevice(std::string_view device);
// HOST:PORT after "tcp:"; an IPv6 host is written in brackets. Nothing
// when either part is missing.
std::optional<TcpAddress> ParseTcpDevice(std::string_view device);

// Connects, trying each address the host has; non-blocking from then on.
// The wait for the name and for the connection ends when `stopFd` becomes
// readable (the run stopped). Invalid, with the reason in `why`, on failure.
UniqueFd ConnectTcp(const TcpAddress& address, int stopFd, std::string* why);

}  // namespace zx
