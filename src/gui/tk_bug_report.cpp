#include "gui/tk_bug_report.hpp"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cstdio>

#include "converter/converter_settings.hpp"
#include "gui/gui_text.hpp"
#include "tk/tk_files.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_regk.hpp"

namespace {

std::string percent_encoded(const std::string& text, const QByteArray& keep = {}) {
    return QByteArray::fromStdString(text).toPercentEncoding(keep).toStdString();
}

}  // namespace

std::string tk_support_address() {
    tk_regk key(converter_settings_key);
    std::string address;
    if (key.create(tk_hkey_current_user, 0, tk_key_read) == 0 &&
        key.exchange_text("support address", address, tk_regk::load) && !address.empty())
        return address;
    return tk_default_support_address;
}

std::string tk_bug_report_date_text(const std::tm& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d/%d %d:%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
    return text;
}

std::string tk_bug_report_url(const std::string& address, const std::string& subject_suffix, const std::string& message,
                              const std::string& date_text) {
    const std::string body = message + "\r\n\r\nDate: " + date_text + "\r\n";
    return "mailto:" + percent_encoded(address, "@") +
           "?subject=" + percent_encoded("Bug report on " + subject_suffix) + "&body=" + percent_encoded(body);
}

void tk_send_bug_report(const std::string& subject_suffix, const std::string& message) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string url =
        tk_bug_report_url(tk_support_address(), subject_suffix, message, tk_bug_report_date_text(local));

    // Mail programs may change the current directory of whoever starts them.
    const tk_cwd_guard keep_directory(".");
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        TK_LOG(2, "Failed to locate xdg-open");
        return;
    }
    const bool started = QProcess::startDetached(opener, QStringList{gui_qt(url)});
    TK_LOG(2, "xdg-open started: %d", started ? 1 : 0);
}
