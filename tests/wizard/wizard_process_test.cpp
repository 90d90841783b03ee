// vkpwizard started as a process on a real X server (xvfb-run): given a session profile it
// converts at once and ends on the finish page, which the program's test hook closes with
// Finish; the hook also writes out every box it answers.
#include <sys/stat.h>

#include "support/assertion_text.hpp"
#include "tk/tk_sites.hpp"
#include "wizard_fixture.hpp"

namespace vkp::test {
namespace {

// Each test starts the wizard as a child process, reads what the test hook writes to its standard
// output, and checks the exit code and the settings it leaves behind.
class WizardProcess : public wizard_test {
protected:
    // Any key in env is applied after the defaults, so a caller can replace one of them as well as
    // add new ones.
    child_result run_wizard_process(const std::string& profile, const std::map<std::string, std::string>& env = {}) {
        // xvfb-run -a picks a free display number, so runs started side by side do not compete for
        // one X server; -s passes the screen geometry to that server.
        std::vector<std::string> argv{"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x768x24",
                                      (binary_dir() / "vkpwizard").string()};
        // An empty profile adds no argument, so the wizard starts without one.
        if (!profile.empty()) argv.push_back(profile);
        child_options options;
        // Pointing the config home at the store's folder makes the wizard write its settings where
        // settings_store() reads them.
        options.env["XDG_CONFIG_HOME"] = settings_store().folder().string();
        options.env["VKPWIZARD_TEST_HOOK"] = "1";
        options.env["QT_QPA_PLATFORM"] = "xcb";
        // A sanitizer build would report the D-Bus library's own memory at exit.
        options.env["LSAN_OPTIONS"] =
            "suppressions=" + (source_dir() / "tests" / "support" / "lsan_system.supp").string();
        for (const auto& [name, value] : env) options.env[name] = value;
        // A run that hangs on a box the hook never answers is cut off after 120 seconds.
        options.time_limit = std::chrono::seconds(120);
        return run_child(argv, options);
    }

    // Adding a newline in front lets the first line match too, but the match needs a newline after
    // the line. For example, "b" is found in "a\nb\n" but not in "a\nb".
    static bool has_line(const std::string& out, const std::string& line) {
        return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
    }
};

const char* const good_script = R"sql(
CREATE TABLE items (id INT NOT NULL PRIMARY KEY, name VARCHAR(20));
INSERT INTO items VALUES (1, 'one'), (2, 'two'), (3, NULL);
)sql";

TEST_F(WizardProcess, ProfileConvertsAtOnceAndEndsOnTheFinishPage) {
    REQUIRE_SERVER();
    std::string good = create_database("good", good_script);
    std::string dup = create_database("dup", duplicate_script);
    auto good_mdb = dir() / "good.mdb";
    // The dup database fails its conversion while good converts normally, so one run shows both an
    // error box and a converted file.
    auto profile = write_profile("run.vkp", {{good, good_mdb.string()}, {dup, (dir() / "dup.mdb").string()}});

    child_result r = run_wizard_process(profile.string());
    // A run with database errors is expected to exit with 2, while the empty profile below exits
    // with 0.
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_NE(r.out.find("box: Varnook Pro 1.5  Error: Table codes, row id=2: "), std::string::npos) << r.out;
    // The hook writes each line break of a box as '|', so the whole box text fits on one output
    // line.
    EXPECT_NE(r.out.find("Duplicate field values being used for an unique index were found|in the source database. "
                         "You can edit the database in order to|resolve the conflict manually or restart the program "
                         "using|\"Skip converting indexes\" option for this database.|"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(has_line(r.out,
                         "finish: There were some errors while converting databases.|Click 'Finish' to exit "
                         "the wizard."))
        << r.out;
    EXPECT_NE(r.out.find("errors: " + dup + ":|Table codes, row id=2: "), std::string::npos) << r.out;
    EXPECT_TRUE(has_line(r.out, "buttons: finish=1 cancel=0")) << r.out;
    // The good database still converts in full, including the row whose name is NULL, even though
    // the other database failed.
    EXPECT_EQ(mdb_table_rows(good_mdb), (std::map<std::string, std::size_t>{{"items", 3}}));

    // The settings now name the profile, so the next interactive run offers it.
    std::string settings = settings_store().read();
    EXPECT_NE(settings.find("\"profile\"=dword:00000001"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"profile path\"=\"" + profile.string() + "\""), std::string::npos) << settings;
}

// A broken contract on the worker in the middle of a database: the report is shown, and the
// program ends with -1 at once, without its teardown (no profile question, settings not written).
TEST_F(WizardProcess, AssertionOnTheWorkerShowsTheReportAndEndsWithoutTeardown) {
    REQUIRE_SERVER();
    std::string good = create_database("good", good_script);
    std::string notes =
        create_database("notes", "CREATE TABLE notes (id INT PRIMARY KEY); INSERT INTO notes VALUES (1);");
    auto profile =
        write_profile("run.vkp", {{good, (dir() / "good.mdb").string()}, {notes, (dir() / "notes.mdb").string()}});
    // The store must start empty, or the check at the end could not show that teardown was
    // skipped.
    ASSERT_TRUE(settings_store().read().empty());

    // The hook fails a contract on the table items, which is in the first database, so the notes
    // database is never reached.
    child_result r = run_wizard_process(profile.string(), {{"VKPWIZARD_TEST_ASSERT_TABLE", "items"}});
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    // The expected report comes from raising the same failure in this process, so its text is
    // never hand-copied.
    std::string report = assertion_text([] { tk_assert_fail(tk_site::wiz_host_26); });
    for (char& c : report)
        if (c == '\n') c = '|';
    EXPECT_TRUE(has_line(r.out, "report: Varnook Pro 1.5  Error: " + report)) << r.out;
    // Nothing after the report: no box, no finish page, no second database.
    EXPECT_EQ(r.out.find("box: "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("finish: "), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(dir() / "notes.mdb"));
    EXPECT_TRUE(settings_store().read().empty()) << "the settings were written: teardown ran";
}

TEST_F(WizardProcess, EmptyProfileGoesStraightToTheFinishPage) {
    REQUIRE_SERVER();
    auto profile = write_profile("empty.vkp", {});
    child_result r = run_wizard_process(profile.string());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(has_line(r.out,
                         "finish: Wizard has converted your MySQL databases into|MS Access format "
                         "successfully.||Click 'Finish' to exit the wizard."))
        << r.out;
    EXPECT_EQ(r.out.find("box: "), std::string::npos) << r.out;
}

// Neither case calls REQUIRE_SERVER, because both fail on the profile file before any connection
// is made.
TEST_F(WizardProcess, StartFailuresInProfileModeAreShownAndEndTheProgram) {
    struct start_case {
        std::string name;
        std::string profile_text;  // empty: the file does not exist
        std::string box;
    };
    std::vector<start_case> cases{
        {"missing", "", "box: Error: Profile does not exist.|Please verify the correct file name was given."},
        {"malformed", "[database 1]\r\nsrc=x\r\n",
         "box: Error: The specified profile does not comply with Varnook Pro format.|Please select another one.|The "
         "file has no [MySQL settings] section."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir() / (c.name + ".vkp");
        // The missing case writes nothing, so its path does not exist.
        if (!c.profile_text.empty()) write_file(path, c.profile_text);
        child_result r = run_wizard_process(path.string());
        // The exit status keeps only the low 8 bits, so an exit value of -1 is seen here as 255.
        EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
        EXPECT_TRUE(has_line(r.out, c.box)) << r.out;
        EXPECT_EQ(r.out.find("finish: "), std::string::npos) << r.out;
    }
}

TEST_F(WizardProcess, RefusedConnectionInProfileModeEndsTheProgram) {
    REQUIRE_SERVER();
    profile_connection refused = connection();
    // Only the password is changed, so Access denied can come only from the refused login.
    refused.password = "not-the-password";
    auto path = dir() / "refused.vkp";
    write_file(path, profile_text(refused, {{"anything", (dir() / "x.mdb").string()}}));
    child_result r = run_wizard_process(path.string());
    EXPECT_EQ(r.exit_code, 255) << r.out << r.err;
    EXPECT_NE(r.out.find("box: Error: Access denied"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vkp::test
