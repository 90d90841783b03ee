#include "agent/agent_cmdline.hpp"

#include <charconv>
#include <string>

#include "converter/mordel_convertor.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"

namespace {

// Accepts only a text that is wholly a whole number from 1 to agent_max_jobs: "4" gives 4, while
// "", "0", "4x" and "-1" all throw, the last because from_chars reads no sign into an unsigned.
unsigned parse_jobs(const std::string& text) {
    unsigned jobs = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > agent_max_jobs)
        throw tk_exception("--jobs= takes a whole number from 1 to " + std::to_string(agent_max_jobs) + ": \"" + text +
                           "\"");
    return jobs;
}

}  // namespace

// Walks the command line twice: the first pass only records the --database= value, so a --profile=
// standing earlier can still load just that database; the second acts on each option in order on
// the driver's settings. A bad --jobs= or an empty --database= throws tk_exception, while
// unrecognised options only make the result false.
bool parse_cmd_line(int argc, const char* const* argv, agent_run_options& run) {
    TK_LOG(1, "parse_cmd_line");
    mordel_convertor& driver = mordel_convertor::instance();
    // The profile is loaded where its option stands; the database it is cut to may come later.
    for (tk_cmdli args(argc, argv, agent_options); args.has_more(); args.next())
        if (args.id() == agent_option_database) run.database = args.value();
    // A fresh walker starts the second pass from the first argument, since the first walker has
    // already reached the end.
    tk_cmdli args(argc, argv, agent_options);
    while (args.has_more()) {
        switch (args.id()) {
        case agent_option_logfile:
            TK_LOG(1, "parse_cmd_line - got logfile %s", args.value().c_str());
            driver.set_logfile_path(args.value());
            driver.settings().logfile = true;
            // The logger may have been made disabled, so it is switched on here as soon as the log
            // path is known.
            if (tk_logger* log = tk_logger::instance_if_any()) log->set_enabled(true);
            break;
        case agent_option_silent:
            TK_LOG(1, "parse_cmd_line - silent mode is ON");
            driver.settings().silent = true;
            break;
        case agent_option_verbose:
            TK_LOG(1, "parse_cmd_line - verbose log is ON");
            driver.settings().verbose = true;
            break;
        case agent_option_profile:
            TK_LOG(1, "parse_cmd_line - got profile %s", args.value().c_str());
            driver.settings().profile = true;
            driver.load_profile(args.value(), run.database);
            break;
        case agent_option_jobs: run.jobs = parse_jobs(args.value()); break;
        case agent_option_database:
            // Only the empty value is checked here; the name itself was already stored in run by
            // the first pass.
            if (args.value().empty()) throw tk_exception("--database= names no database.");
            break;
        default: break;
        }
        // next() runs after every case, unknown ids included, so the loop never stalls; the walker
        // itself counts what it did not recognise.
        args.next();
    }
    return args.unrecognised_count() == 0;
}
