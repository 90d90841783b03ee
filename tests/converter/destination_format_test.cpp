/*
 * Tests how destination_format picks the Access file format for a conversion item from its format
 * setting and the destination's extension, and how partial_destination_path names the file written
 * while a conversion is in progress. Each table case builds a citem that differs only in
 * destination and format, then checks either the returned dao_file_format or the exact
 * tk_exception text.
 */
#include "converter/destination_format.hpp"

#include <gtest/gtest.h>

#include "tk/tk_exception.hpp"

namespace {

// With an empty format, only a final .accdb extension, matched in any case, gives access2010.
// Every other name gives access2000, including a name with no extension and .accdb.bak. A
// non-empty format names the version directly.
TEST(DestinationFormat, TheProfileValueOrTheNameDecides) {
    struct accepted {
        const char* dest;
        const char* format;
        dao_file_format expected;
    };
    const accepted cases[] = {
        {"/d/shop.mdb", "", dao_file_format::access2000},       {"/d/shop", "", dao_file_format::access2000},
        {"/d/shop.accdb.bak", "", dao_file_format::access2000}, {"/d/shop.accdb", "", dao_file_format::access2010},
        {"/d/SHOP.ACCDB", "", dao_file_format::access2010},     {"/d/shop.mdb", "2000", dao_file_format::access2000},
        {"/d/shop.accdb", "2007", dao_file_format::access2007}, {"/d/shop.accdb", "2010", dao_file_format::access2010},
        {"/d/shop.accdb", "2016", dao_file_format::access2016}, {"/d/shop.Accdb", "2019", dao_file_format::access2019},
    };
    for (const auto& c : cases) {
        citem item{"shop", c.dest, false, false, c.format};
        // The streamed destination and format identify the failing row, since every row runs in
        // the same loop.
        EXPECT_EQ(destination_format(item), c.expected) << c.dest << " " << c.format;
    }
}

// Format 2000 needs a .mdb name, and 2007 or later needs .accdb. A name without an extension fails
// the .accdb check. The message quotes the full destination and the format value, and suggests the
// other choice.
TEST(DestinationFormat, AFormatThatDoesNotFitTheNameIsRefusedByName) {
    struct refused {
        const char* dest;
        const char* format;
        const char* message;
    };
    const refused cases[] = {
        {"/d/shop.accdb", "2000",
         "The Access 2000 format (format=2000) is written to .mdb files, not to /d/shop.accdb.\n"
         "Please name the destination .mdb or choose format 2007 or later."},
        {"/d/shop.mdb", "2010",
         "The Access 2010 format (format=2010) is written to .accdb files, not to /d/shop.mdb.\n"
         "Please name the destination .accdb or choose format 2000."},
        {"/d/shop", "2019",
         "The Access 2019 format (format=2019) is written to .accdb files, not to /d/shop.\n"
         "Please name the destination .accdb or choose format 2000."},
    };
    for (const auto& c : cases) {
        citem item{"shop", c.dest, false, false, c.format};
        try {
            destination_format(item);
            // Reaching this line means no exception was thrown. An exception of another type would
            // escape the catch and fail the test as well.
            ADD_FAILURE() << c.dest << " " << c.format << " was accepted";
        } catch (const tk_exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// ".partial" is inserted before the extension, and the extension is lowercased while the stem
// keeps its case. A name without an extension gets .mdb, so "/d/shop" becomes
// "/d/shop.partial.mdb".
TEST(DestinationFormat, ThePartialFileKeepsTheExtension) {
    EXPECT_EQ(partial_destination_path("/d/shop.mdb"), "/d/shop.partial.mdb");
    EXPECT_EQ(partial_destination_path("/d/shop.MDB"), "/d/shop.partial.mdb");
    EXPECT_EQ(partial_destination_path("/d/shop.accdb"), "/d/shop.partial.accdb");
    EXPECT_EQ(partial_destination_path("/d/Shop.ACCDB"), "/d/Shop.partial.accdb");
    EXPECT_EQ(partial_destination_path("/d/shop"), "/d/shop.partial.mdb");
    // A name that is only ".mdb" counts as having no extension, so all of it becomes the stem.
    EXPECT_EQ(partial_destination_path(".mdb"), ".mdb.partial.mdb");
}

}  // namespace
