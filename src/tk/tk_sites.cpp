/*
 * Looks up an assertion site's (source, line) pair and either raises it as a tk_mail_assertion or
 * writes its text to standard error and the trace log.
 */
#include "tk/tk_sites.hpp"

#include <cstdio>

#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"

void tk_assert_fail(tk_site site) {
    const tk_site_location& where = tk_site_info(site);
    throw tk_mail_assertion(where.source, where.line);
}

void tk_site_report(tk_site site) noexcept {
    try {
        const tk_site_location& where = tk_site_info(site);
        const tk_mail_assertion report(where.source, where.line);
        std::fprintf(stderr, "%s\n", report.what());
        tk_log_text(3, report.what());
    } catch (...) {
        // Out of memory while reporting: nothing more can be done here.
    }
}
