#include "tk/tk_sites.hpp"

#include "tk/tk_exception.hpp"

void tk_assert_fail(tk_site site) {
    const tk_site_location& where = tk_site_info(site);
    throw tk_mail_assertion(where.source, where.line);
}
