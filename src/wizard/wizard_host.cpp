#include "wizard/wizard_host.hpp"

#include "gui/file_dialogs.hpp"
#include "gui/message_boxes.hpp"
#include "gui/wizard_shell.hpp"
#include "tk/tk_sites.hpp"
#include "wizard/wizard_test_hook.hpp"

void wizard_host::error_box(const std::string& text) { ::error_box(text); }

bool wizard_host::ask_yes_no(const std::string& question) {
    return question_box(question, question == store_question ? 0 : mb_defbutton2);
}

void wizard_host::start_refresh_timer(unsigned period_ms) {
    if (wizard_shell* shell = wizard_shell::instance_if_any()) shell->start_timer(period_ms);
}

std::optional<std::string> wizard_host::choose_profile_to_store(const std::string& initial_path) {
    file_save_dialog dialog(nullptr, filters_profile, title_select_profile, initial_path, "vkp");
    if (!dialog.run()) return std::nullopt;
    return dialog.path();
}

void wizard_host::table_started(std::string_view name, std::uint32_t /*total*/) {
    if (wizard_test_hook::fails_table(name)) tk_assert_fail(tk_site::wiz_host_26);
}
