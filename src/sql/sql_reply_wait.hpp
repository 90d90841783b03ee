// Waiting for the reply to a chunk statement without falling asleep at once.
//
// Client and server take turns on every chunk statement: the reader sends the next statement,
// works through the current chunk, then reads the reply. A reader that sleeps in the socket
// read has to be woken when the reply comes, and on a virtual machine that wake-up costs about
// as much as the server's whole work on a chunk of narrow rows. So before the blocking read the
// reader looks at the socket for a short while (at most poll_budget), and a reply that comes
// within it finds the reader awake. The result is read by the client library's blocking call
// as before, with its own timeouts; the look only decides when that call begins.
//
// When replies keep coming later than the budget (a server across a network, a busy machine),
// looking costs CPU for nothing: after misses_before_rest misses in a row the reader skips the
// look for rest_statements statements, then tries again. On a machine with one processor it
// never looks.
#pragma once

#include <chrono>

class sql_reply_wait {
public:
    static constexpr std::chrono::microseconds poll_budget{200};
    static constexpr unsigned misses_before_rest = 4;
    static constexpr unsigned rest_statements = 256;

    // Returns when the connection's socket has bytes to read, when the budget has passed, or at
    // once while resting or for no socket (negative). True when bytes were seen.
    bool before_read(int socket);

private:
    unsigned misses_ = 0;
    unsigned resting_ = 0;
};
