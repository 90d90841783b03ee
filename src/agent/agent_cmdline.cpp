#include "agent/agent_cmdline.hpp"

#include "converter/mordel_convertor.hpp"
#include "tk/tk_log.hpp"

bool parse_cmd_line(int argc, const char* const* argv) {
    TK_LOG(1, "parse_cmd_line");
    mordel_convertor& driver = mordel_convertor::instance();
    tk_cmdli args(argc, argv, agent_options);
    while (args.has_more()) {
        switch (args.id()) {
        case agent_option_logfile:
            TK_LOG(1, "parse_cmd_line - got logfile %s", args.value().c_str());
            driver.set_logfile_path(args.value());
            driver.settings().logfile = true;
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
            driver.load_profile(args.value());
            break;
        default: break;
        }
        args.next();
    }
    return args.unrecognised_count() == 0;
}
