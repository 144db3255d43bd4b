// A bounded load generator for velmora-lookupd on loopback: C connections at a time, each
// request on a connection of its own as the scanner makes them, N requests in all, from
// 127.0.3.1 to 127.0.3.32. The
// request is sent as prepared bytes; the answer is read to its Content-Length.
//
//   lookupd_load HOST PORT REQUEST_FILE CONNECTIONS REQUESTS [PAUSE_MS]
//
// PAUSE_MS: each connection waits this long after each answer (a canary's pace).
// Prints "requests_per_s = X", "p50_ms = X", "p99_ms = X", "errors = N".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One exchange from `from` (port 0); false on any failure or a status other than 200.
bool Exchange(const sockaddr_in& address, const sockaddr_in& from, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  bool ok = bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0 &&
            connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  for (std::size_t sent = 0; ok && sent < request.size();) {
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      ok = false;
    else
      sent += static_cast<std::size_t>(n);
  }
  std::string answer;
  std::size_t needed = std::string::npos;
  char buffer[16384];
  while (ok && answer.size() < needed) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      ok = false;
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = answer.find("\r\n\r\n");
    if (needed == std::string::npos && end != std::string::npos) {
      const std::size_t length = answer.find("Content-Length: ");
      if (length == std::string::npos || length > end) {
        ok = false;
        break;
      }
      needed = end + 4 + std::strtoull(answer.c_str() + length + 16, nullptr, 10);
    }
  }
  close(fd);
  return ok && answer.starts_with("HTTP/1.1 200 ");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr,
                 "usage: lookupd_load HOST PORT REQUEST_FILE CONNECTIONS REQUESTS [PAUSE_MS]\n");
    return 2;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
  if (inet_pton(AF_INET, argv[1], &address.sin_addr) != 1) return 2;
  std::ifstream in(argv[3], std::ios::binary);
  const std::string request((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int connections = std::atoi(argv[4]);
  const long total = std::atol(argv[5]);
  const int pauseMs = argc == 7 ? std::atoi(argv[6]) : 0;
  if (request.empty() || connections < 1 || total < 1) return 2;

  std::atomic<long> next{0};
  std::atomic<long> errors{0};
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
  const auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < connections; ++c) {
    threads.emplace_back([&, c] {
      // The connections come from 32 loopback addresses, as scanners come from machines of
      // their own: the service's limits per client address stay as they are.
      sockaddr_in from{};
      from.sin_family = AF_INET;
      from.sin_addr.s_addr = htonl(0x7F000301u + static_cast<std::uint32_t>(c % 32));
      while (next.fetch_add(1) < total) {
        const auto begin = Clock::now();
        if (!Exchange(address, from, request)) ++errors;
        latencies[static_cast<std::size_t>(c)].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::vector<double> all;
  for (const auto& list : latencies) all.insert(all.end(), list.begin(), list.end());
  std::sort(all.begin(), all.end());
  auto percentile = [&](double p) {
    return all.empty() ? 0.0
                       : all[std::min(all.size() - 1, static_cast<std::size_t>(p * all.size()))];
  };
  std::printf(
      "requests = %zu\nseconds = %.3f\nrequests_per_s = %.0f\np50_ms = %.3f\n"
      "p99_ms = %.3f\nerrors = %ld\n",
      all.size(), seconds, all.size() / seconds, percentile(0.50), percentile(0.99), errors.load());
  return errors.load() == 0 ? 0 : 1;
}
