// The mdbdump tool on a database we write: schema and rows as text and as JSON lines.
#include <gtest/gtest.h>

#include "jet/database.hpp"
#include "support/test_env.hpp"

using namespace jet;

TEST(JetMdbdump, PrintsSchemaAndRowsAsTextAndJsonLines) {
    auto tool = vkp::test::binary_dir() / "mdbdump";
    // Skipping instead of failing lets the suite pass in builds that do not produce the tool
    // binary.
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "mdbdump is not built";
    vkp::test::scratch_dir dir;
    auto path = dir / "dump.mdb";
    {
        // The database lives in its own scope so close() has written the file before the tool
        // reads it.
        auto db = database::create(path);
        table_def def;
        def.name = "Items";
        column_def id;
        id.name = "Id";
        id.type = column_type::long_integer;
        id.auto_number = true;
        column_def name;
        name.name = "Name";
        name.type = column_type::text;
        name.size = 40;
        // The default is stored as an expression, so the quotes belong to the value; the dump
        // prints it back as DEFAULT "x".
        name.default_value = "\"x\"";
        def.columns = {id, name};
        table& t = db->create_table(def);
        // Id is null so the auto number assigns 1 and 2. The text holds a tab and quotes: the text
        // dump writes the tab as \t and leaves the quotes, while JSON escapes both.
        value_ref a[] = {value_ref::null(), value_ref::of_text("tab\there \"quoted\"")};
        value_ref b[] = {value_ref::null(), value_ref::null()};
        t.append(a);
        t.append(b);
        db->close();
    }
    const std::string q = vkp::test::shell_quote(tool.string()) + " ";
    auto text = vkp::test::run_command(q + vkp::test::shell_quote(path.string()));
    EXPECT_EQ(text.status, 0);
    // The declared size 40 prints as Text(20). The second row's explicit null Name prints as NULL,
    // not the default "x".
    EXPECT_EQ(text.out,
              "TABLE Items (rows 2)\n"
              "  Id\tLong Integer AUTO\n"
              "  Name\tText(20) DEFAULT \"x\"\n"
              "1\ttab\\there \"quoted\"\n"
              "2\tNULL\n");
    auto json = vkp::test::run_command(q + "--json " + vkp::test::shell_quote(path.string()));
    EXPECT_EQ(json.status, 0);
    // find() rather than equality, since the JSON output holds more than these two row lines.
    EXPECT_NE(json.out.find("{\"row\":[1,\"tab\\there \\\"quoted\\\"\"]}\n{\"row\":[2,null]}\n"), std::string::npos)
        << json.out;
    // --system adds the catalog tables, marked "system"; --schema-only leaves out their rows.
    auto system = vkp::test::run_command(q + "--system --schema-only " + vkp::test::shell_quote(path.string()));
    EXPECT_NE(system.out.find("TABLE MSysObjects (rows 9) system"), std::string::npos) << system.out;
    // stderr is merged into stdout so the error text can be matched; a missing file exits with
    // status 1.
    auto missing = vkp::test::run_command(q + vkp::test::shell_quote((dir / "none.mdb").string()) + " 2>&1");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("Could not find file"), std::string::npos) << missing.out;
}
