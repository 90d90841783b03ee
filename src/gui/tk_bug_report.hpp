// Mailing a bug report: the user's mail program is opened on a new message to the support
// address, through a mailto: link handed to the desktop's opener (xdg-open).
#pragma once

#include <ctime>
#include <string>

inline constexpr const char* tk_default_support_address = "support@quenlor.com";

// The support address: the "support address" text of the program's registry key when it is set,
// else tk_default_support_address.
std::string tk_support_address();
// The local time as "%d/%d/%d %d:%d" of year, month, day, hour and minute.
std::string tk_bug_report_date_text(const std::tm& local_time);
// The link: recipient, subject "Bug report on " + suffix, and a body of the message and the date
// text; every part percent-encoded.
std::string tk_bug_report_url(const std::string& address, const std::string& subject_suffix, const std::string& message,
                              const std::string& date_text);
// Opens the mail program on the report; nothing is reported to the user. Without an opener it
// traces "Failed to locate xdg-open" at level 2 and returns.
void tk_send_bug_report(const std::string& subject_suffix, const std::string& message);
