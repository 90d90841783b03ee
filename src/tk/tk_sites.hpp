// Every assertion site of the system, in one table. An assertion report names a fixed
// (source name, line) pair rather than __FILE__/__LINE__: the pairs are a protocol shared with
// whoever decodes a mailed report, so they must not move when code moves, and each pair names
// exactly one check. Add a site by adding one row; the id is the source name (dots become
// underscores) and the line, and both the spelling of the id and the uniqueness of the pairs
// are checked at compile time.
//
// Raising:   tk_assert_fail(tk_site::sql_db_98);
// Checking:  TK_ASSERT(ptr != nullptr, ole_ptr_94);
#pragma once

#include <cstddef>
#include <string_view>

#define TK_SITES(X)                          \
    X(tk_singl_35, "tk_singl", 35)           \
    X(tk_singl_45, "tk_singl", 45)           \
    X(tk_singl_58, "tk_singl", 58)           \
    X(tk_singl_65, "tk_singl", 65)           \
    X(tk_utils_73, "tk_utils", 73)           \
    X(tk_utils_387, "tk_utils", 387)         \
    X(tk_fname_28, "tk_fname", 28)           \
    X(tk_fname_36, "tk_fname", 36)           \
    X(tk_threa_55, "tk_threa", 55)           \
    X(tk_threa_71, "tk_threa", 71)           \
    X(tk_threa_92, "tk_threa", 92)           \
    X(tk_threa_100, "tk_threa", 100)         \
    X(tk_threa_105, "tk_threa", 105)         \
    X(tk_threa_149, "tk_threa", 149)         \
    X(tk_cmdli_19, "tk_cmdli", 19)           \
    X(tk_cmdli_60, "tk_cmdli", 60)           \
    X(tk_cmdli_hpp_29, "tk_cmdli.hpp", 29)   \
    X(tk_cmdli_hpp_133, "tk_cmdli.hpp", 133) \
    X(tk_cmdli_hpp_147, "tk_cmdli.hpp", 147) \
    X(tk_regk_64, "tk_regk", 64)             \
    X(tk_regk_123, "tk_regk", 123)           \
    X(tk_regk_130, "tk_regk", 130)           \
    X(tk_regk_131, "tk_regk", 131)           \
    X(re_ini_f_54, "re_ini_f", 54)           \
    X(re_ini_f_130, "re_ini_f", 130)         \
    X(re_ini_f_145, "re_ini_f", 145)         \
    X(re_msgco_27, "re_msgco", 27)           \
    X(re_msgco_37, "re_msgco", 37)           \
    X(udb_db_37, "udb_db", 37)               \
    X(udb_db_60, "udb_db", 60)               \
    X(udb_db_84, "udb_db", 84)               \
    X(udb_sche_147, "udb_sche", 147)         \
    X(udb_sche_162, "udb_sche", 162)         \
    X(udb_sche_178, "udb_sche", 178)         \
    X(udb_idx_86, "udb_idx", 86)             \
    X(sql_engi_81, "sql_engi", 81)           \
    X(sql_db_47, "sql_db", 47)               \
    X(sql_db_98, "sql_db", 98)               \
    X(sql_db_112, "sql_db", 112)             \
    X(sql_db_118, "sql_db", 118)             \
    X(sql_db_165, "sql_db", 165)             \
    X(sql_db_166, "sql_db", 166)             \
    X(sql_recs_325, "sql_recs", 325)         \
    X(sql_recs_333, "sql_recs", 333)         \
    X(sql_rec_15, "sql_rec", 15)             \
    X(sql_util_94, "sql_util", 94)           \
    X(sql_util_555, "sql_util", 555)         \
    X(sql_util_684, "sql_util", 684)         \
    X(dao_engi_103, "dao_engi", 103)         \
    X(dao_engi_160, "dao_engi", 160)         \
    X(dao_engi_230, "dao_engi", 230)         \
    X(dao_engi_232, "dao_engi", 232)         \
    X(dao_engi_273, "dao_engi", 273)         \
    X(dao_db_347, "dao_db", 347)             \
    X(dao_db_381, "dao_db", 381)             \
    X(dao_db_387, "dao_db", 387)             \
    X(dao_db_433, "dao_db", 433)             \
    X(dao_db_443, "dao_db", 443)             \
    X(dao_db_470, "dao_db", 470)             \
    X(dao_recs_44, "dao_recs", 44)           \
    X(dao_recs_85, "dao_recs", 85)           \
    X(dao_recs_101, "dao_recs", 101)         \
    X(dao_recs_112, "dao_recs", 112)         \
    X(dao_recs_125, "dao_recs", 125)         \
    X(dao_recs_214, "dao_recs", 214)         \
    X(dao_recs_268, "dao_recs", 268)         \
    X(dao_rec_26, "dao_rec", 26)             \
    X(dao_rec_154, "dao_rec", 154)           \
    X(dao_rec_192, "dao_rec", 192)           \
    X(ole_ptr_94, "ole_ptr", 94)             \
    X(ole_misc_14, "ole_misc", 14)           \
    X(ole_var_269, "ole_var", 269)           \
    X(ole_var_293, "ole_var", 293)           \
    X(ole_var_475, "ole_var", 475)           \
    X(ole_var_486, "ole_var", 486)           \
    X(ole_var_528, "ole_var", 528)           \
    X(ole_var_581, "ole_var", 581)           \
    X(g_wiz_sh_152, "g_wiz_sh", 152)         \
    X(g_wiz_sh_160, "g_wiz_sh", 160)         \
    X(g_wiz_pg_108, "g_wiz_pg", 108)         \
    X(mdl_supp_30, "mdl_supp", 30)           \
    X(g_f_dlg_62, "g_f_dlg", 62)             \
    X(vkp_shel_768, "vkp_shel", 768)         \
    X(vkp_shel_778, "vkp_shel", 778)         \
    X(wiz_host_26, "wiz_host", 26)

enum class tk_site : unsigned {
#define TK_SITE_ENUM(id, source, line) id,
    TK_SITES(TK_SITE_ENUM)
#undef TK_SITE_ENUM
};

struct tk_site_location {
    const char* source;
    int line;
    const char* id;  // the enumerator's spelling, checked against source and line
};

inline constexpr tk_site_location tk_site_table[] = {
#define TK_SITE_ROW(id, source, line) {source, line, #id},
    TK_SITES(TK_SITE_ROW)
#undef TK_SITE_ROW
};

inline constexpr std::size_t tk_site_count = sizeof tk_site_table / sizeof tk_site_table[0];

constexpr const tk_site_location& tk_site_info(tk_site site) { return tk_site_table[static_cast<unsigned>(site)]; }

// Raises the tk_mail_assertion of a site.
[[noreturn]] void tk_assert_fail(tk_site site);
// Writes the assertion text of a site to the trace log (level 3) and the standard error stream,
// for the one place that cannot raise it: a destructor.
void tk_site_report(tk_site site) noexcept;

#define TK_ASSERT(condition, site_id)                           \
    do {                                                        \
        if (!(condition)) ::tk_assert_fail(::tk_site::site_id); \
    } while (0)

namespace tk_site_checks {

// The id must read "<source with '.' as '_'>_<line>".
constexpr bool id_matches(const tk_site_location& s) {
    std::string_view id = s.id, source = s.source;
    if (id.size() <= source.size() + 1) return false;
    for (std::size_t i = 0; i < source.size(); ++i)
        if (id[i] != (source[i] == '.' ? '_' : source[i])) return false;
    if (id[source.size()] != '_') return false;
    int line = 0;
    for (std::size_t i = source.size() + 1; i < id.size(); ++i) {
        if (id[i] < '0' || id[i] > '9') return false;
        line = line * 10 + (id[i] - '0');
    }
    return line == s.line;
}

constexpr bool all_sites_sound() {
    for (std::size_t i = 0; i < tk_site_count; ++i) {
        if (!id_matches(tk_site_table[i]) || tk_site_table[i].line <= 0) return false;
        for (std::size_t j = i + 1; j < tk_site_count; ++j)
            if (tk_site_table[i].line == tk_site_table[j].line &&
                std::string_view(tk_site_table[i].source) == tk_site_table[j].source)
                return false;
    }
    return true;
}

static_assert(all_sites_sound(), "an assertion site id does not match its row, or a (source, line) pair repeats");

}  // namespace tk_site_checks
