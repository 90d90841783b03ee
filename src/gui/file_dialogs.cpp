#include "gui/file_dialogs.hpp"

#include <QFileDialog>
#include <QStringList>

#include <climits>

#include "gui/gui_text.hpp"
#include "gui/message_boxes.hpp"
#include "tk/tk_files.hpp"
#include "tk/tk_fname.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_nocase.hpp"
#include "tk/tk_sites.hpp"

namespace {

// Qt reads a filter's patterns from its last parentheses; the description stays as the caller
// gave it. "*.*" is the "every file" pattern of the system, which here is "*" (names without a
// dot are files too).
QString qt_filter(const file_filter& filter) {
    const std::string pattern = filter.pattern == "*.*" ? "*" : filter.pattern;
    return gui_qt(filter.description + " (" + pattern + ")");
}

}  // namespace

file_open_dialog::file_open_dialog(QWidget* owner, std::vector<file_filter> filters, std::string title,
                                   const std::string& initial_path)
    : owner_(owner), filters_(std::move(filters)), title_(std::move(title)) {
    const tk_fname initial(initial_path);
    initial_dir_ = initial.get_dir();
    initial_name_ = initial.name();
    initial_ext_ = initial.ext();
}

bool file_open_dialog::run() { return run_dialog(false); }

bool file_open_dialog::accept_path(std::string&) { return true; }

bool file_open_dialog::run_dialog(bool save) {
    TK_LOG(1, "file_dialog::run(%s)", title_.c_str());
    QFileDialog dialog(owner_, gui_qt(title_), gui_qt(initial_dir_));
    dialog.setObjectName(save ? QStringLiteral("file_save_dialog") : QStringLiteral("file_open_dialog"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::HideNameFilterDetails);
    QStringList names;
    for (const file_filter& filter : filters_) names << qt_filter(filter);
    dialog.setNameFilters(names);
    for (std::size_t i = 0; i < filters_.size(); ++i)
        if (!initial_ext_.empty() && tk_equal_nocase(filters_[i].pattern, "*" + initial_ext_))
            dialog.selectNameFilter(names[int(i)]);
    if (!initial_name_.empty()) dialog.selectFile(gui_qt(initial_name_));

    bool confirmed = false;
    {
        const tk_cwd_guard in_initial_dir(initial_dir_);
        confirmed = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    }
    if (!confirmed) return false;
    // The dialog may name the chosen type as its list shows it, without the patterns.
    const QString chosen_type = dialog.selectedNameFilter();
    for (std::size_t i = 0; i < filters_.size(); ++i)
        if (!chosen_type.isEmpty() && names[qsizetype(i)].startsWith(chosen_type)) {
            chosen_pattern_ = filters_[i].pattern;
            break;
        }
    std::string chosen = gui_std(dialog.selectedFiles().constFirst());
    if (!accept_path(chosen)) return false;
    path_ = std::move(chosen);
    return true;
}

file_save_dialog::file_save_dialog(QWidget* owner, std::vector<file_filter> filters, std::string title,
                                   const std::string& initial_path, const std::string& default_ext)
    : file_open_dialog(owner, std::move(filters), std::move(title), initial_path) {
    if (default_ext.empty()) tk_assert_fail(tk_site::g_f_dlg_62);
    default_ext_ = default_ext.front() == '.' ? default_ext : "." + default_ext;
}

bool file_save_dialog::run() { return run_dialog(true); }

std::string file_save_dialog::with_default_ext(const std::string& path, const std::string& ext) {
    const std::size_t slash = path.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    if (path.find(ext, name_start) != std::string::npos) return path;
    return path + ext;
}

bool file_save_dialog::accept_path(std::string& path) {
    // A pattern "*.ext" names an extension; "*.*" does not.
    auto extension_of = [](const std::string& pattern) {
        const bool names_one = pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0 && pattern != "*.*";
        return names_one ? pattern.substr(1) : std::string();
    };
    std::string ext = extension_of(chosen_pattern_);
    if (ext.empty()) ext = default_ext_;
    std::string named = with_default_ext(path, ext);
    for (const file_filter& filter : filters_)
        if (const std::string listed = extension_of(filter.pattern); !listed.empty())
            if (with_default_ext(path, listed) == path) named = path;
    // A path the system cannot open is refused, never cut.
    if (named.size() >= PATH_MAX) {
        error_box("The file name is too long. Please choose a shorter name or folder.");
        return false;
    }
    path = named;
    return true;
}
