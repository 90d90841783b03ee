#include "tcp_proxy.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace vkp::test {

namespace {

// Tries each resolved address in order until one connects. Returns that descriptor, or -1 when the
// name does not resolve or no address accepts.
int connect_to(const std::string& host, unsigned port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

}  // namespace

tcp_proxy::tcp_proxy(std::string target_host, unsigned target_port)
    : target_host_(std::move(target_host)), target_port_(target_port) {
    // The zeroed address has port 0, so the kernel picks a free port; getsockname then reads it
    // back into port_.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // On any failure listen_fd_ stays -1, so listening() is false and no acceptor thread
        // exists to join.
        if (fd >= 0) ::close(fd);
        return;
    }
    listen_fd_ = fd;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

tcp_proxy::~tcp_proxy() {
    // Order matters. The flag ends both loops, and shutdown wakes the acceptor's poll. Only after
    // the acceptor joins does threads_ stop growing, so the join loop reaches every forwarder.
    stopping_.store(true);
    if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    if (listen_fd_ >= 0) ::close(listen_fd_);
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::thread& t : threads_) t.join();
}

void tcp_proxy::accept_loop() {
    while (!stopping_.load()) {
        pollfd p{listen_fd_, POLLIN, 0};
        // The 100 ms timeout lets the loop notice stopping_ even when no client arrives.
        if (::poll(&p, 1, 100) <= 0) continue;
        int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        if (refusing_.load()) {
            ::close(client);
            continue;
        }
        // When the target cannot be reached, the client is closed at once, like a server that is
        // down.
        int server = connect_to(target_host_, target_port_);
        if (server < 0) {
            ::close(client);
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        threads_.emplace_back([this, client, server] { forward(client, server); });
    }
}

void tcp_proxy::forward(int client, int server) {
    char buffer[65536];
    bool open = true;
    // The generation is captured once. cut() bumps the counter, which ends this loop and closes
    // both sockets; connections accepted later capture the new value.
    const unsigned generation = generation_.load();
    while (open && !stopping_.load() && generation_.load() == generation) {
        // While stalled nothing is read, so both sockets stay open but silent, and unread data
        // waits in kernel buffers.
        if (stalled_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(fds, 2, 50) <= 0) continue;
        for (int i = 0; i < 2 && open; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // Rechecked after poll, so a stall set meanwhile passes no further bytes.
            if (stalled_.load()) break;
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                open = false;
                break;
            }
            int to = i == 0 ? server : client;
            // write may send fewer bytes than asked, so it repeats until all of got is sent; a
            // failed write ends the pair.
            for (ssize_t done = 0; done < got;) {
                ssize_t n = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
                if (n <= 0) {
                    open = false;
                    break;
                }
                done += n;
            }
        }
    }
    ::close(client);
    ::close(server);
}

}  // namespace vkp::test
