// The summary (dialog 107): success, or the list of databases that failed with the reason for
// each. Only Finish is left enabled.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "converter/database_result.hpp"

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
    // What became of each database, one paragraph each: converted (file, tables, rows), failed
    // (its first message line), skipped, interrupted (the partial file kept).
    static std::string results_text(const std::vector<database_result>& results);
    // The values left empty and items left out, and where the log is (log_path empty: no log).
    static std::string details_text(std::uint64_t values_left_empty, std::uint64_t items_left_out,
                                    const std::string& log_path);

private:
    mordel_convertor& driver_;
    QLabel* title_;
    QLabel* summary_;
    QPlainTextEdit* errors_;
    QPlainTextEdit* results_;
    QLabel* details_;
};
