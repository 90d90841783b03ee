/*
 * Loads or stores the two paths and five flags in one pass over the per-user registry key, with
 * the direction choosing which way; the result is true only when every value was exchanged.
 */
#include "converter/converter_settings.hpp"

#include "tk/tk_log.hpp"

bool converter_settings::serialize(int direction) {
    TK_LOG(1, "serialize( %d )", direction);
    if (registry.create(tk_hkey_current_user, 0, tk_key_all_access) != 0) return false;

    bool all = registry.exchange_text("logfile path", logfile_path, direction);
    all &= registry.exchange_text("profile path", profile_path, direction);
    struct {
        const char* name;
        bool& flag;
        bool fallback;
    } flags[] = {{"logfile", logfile, false},
                 {"profile", profile, false},
                 {"silent", silent, false},
                 {"advanced", advanced, true},
                 {"verbose", verbose, false}};
    for (auto& f : flags) {
        // On load each flag is first set to its fallback, so the default stands unless the read
        // replaces it; the &= above and here keeps exchanging the remaining values after one
        // fails.
        if (direction == load) f.flag = f.fallback;
        all &= registry.exchange_bool(f.name, f.flag, direction);
    }
    registry.close();
    return all;
}
