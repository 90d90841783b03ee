// A TCP proxy on 127.0.0.1 between the agent and the test server that can stop forwarding at a
// moment the test chooses, keeping the connections open: to the agent the server has frozen.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vkp::test {

class tcp_proxy {
public:
    tcp_proxy(std::string target_host, unsigned target_port);
    ~tcp_proxy();
    tcp_proxy(const tcp_proxy&) = delete;
    tcp_proxy& operator=(const tcp_proxy&) = delete;

    bool listening() const { return listen_fd_ >= 0; }
    unsigned port() const { return port_; }
    // From now on no byte is passed in either direction.
    void stall() { stalled_.store(true); }
    // Closes every connection open now, as a server that restarts does; later ones are passed.
    void cut() { generation_.fetch_add(1); }
    // While set, a new connection is closed at once, as by a server that is down.
    void refuse(bool on) { refusing_.store(on); }

private:
    void accept_loop();
    void forward(int client, int server);

    std::string target_host_;
    unsigned target_port_;
    int listen_fd_ = -1;
    unsigned port_ = 0;
    std::atomic<bool> stalled_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> refusing_{false};
    std::atomic<unsigned> generation_{0};
    std::mutex mutex_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace vkp::test
