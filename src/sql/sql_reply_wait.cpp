/*
 * Decides, before each blocking read, whether to spin on the socket first. It counts replies that
 * came too late and rests after a run of them.
 */
#include "sql/sql_reply_wait.hpp"

#include <poll.h>

#include <thread>

namespace {
// With one processor, looking would only keep the server from making the reply.
const bool may_look = std::thread::hardware_concurrency() > 1;
}  // namespace

bool sql_reply_wait::before_read(int socket) {
    if (resting_ > 0) {
        --resting_;
        return false;
    }
    if (socket < 0 || !may_look) return false;
    pollfd look{socket, POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + poll_budget;
    do {
        // A zero timeout only checks readiness, so this loop spins without sleeping until the
        // budget ends.
        if (poll(&look, 1, 0) != 0) {
            misses_ = 0;
            return true;
        }
    } while (std::chrono::steady_clock::now() < until);
    if (++misses_ >= misses_before_rest) {
        misses_ = 0;
        resting_ = rest_statements;
    }
    return false;
}
