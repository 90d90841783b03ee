// The exception classes every failure of the system travels as. tk_exception carries the
// finished message a user reads; tk_exception_ex takes it from the calling thread's last error;
// tk_mail_assertion reports a broken internal contract as an encoded source location.
#pragma once

#include <exception>
#include <string>

class tk_exception : public std::exception {
public:
    tk_exception();
    // An empty (or null) message becomes "Unknown exception".
    explicit tk_exception(std::string message);
    explicit tk_exception(const char* message);

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

protected:
    void set_message(std::string message);

private:
    std::string message_;
};

// Message: the system's text for the calling thread's errno, read at construction; construct
// it right after the failing call.
class tk_exception_ex : public tk_exception {
public:
    tk_exception_ex();
};

// Message: "Internal error: \ncode=" followed by the lowercase hexadecimal bytes of the
// location text "<source>\<line>". Raise it through tk_assert_fail (tk/tk_sites.hpp) so that
// every location comes from the one table of assertion sites.
class tk_mail_assertion : public tk_exception {
public:
    tk_mail_assertion(const char* source, int line);
};

// The lowercase hexadecimal location code of a source name and line (the part after "code=").
std::string tk_assertion_code(const char* source, int line);
