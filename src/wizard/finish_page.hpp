// The summary (dialog 107): success, or the list of databases that failed with the reason for
// each. Only Finish is left enabled.
#pragma once

#include <map>
#include <string>

#include "gui/wizard_page.hpp"

class QLabel;
class QPlainTextEdit;
class mordel_convertor;

class finish_page : public wizard_page {
public:
    static constexpr int dialog_id = 107;

    explicit finish_page(mordel_convertor& driver);

    bool page_init() override;

    // The text of the error list as the page shows it: per failed database its name, a line
    // end, its messages and an empty line. A line feed in a name becomes a blank; in the
    // messages only those that part two sentences stay line ends (see message_lines).
    static std::string error_list_text(const std::map<std::string, std::string>& errors);

private:
    mordel_convertor& driver_;
    QLabel* title_;
    QLabel* summary_;
    QPlainTextEdit* errors_;
};
