// Dates as the server writes them into the model's DATE, without a server: the two forms most
// dates come in ("YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS") are read by a shortcut, which must give
// the bits the general reading gives the same instant written with a fraction of a second.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "sql/sql_value.hpp"

namespace {

sql_column date_column() {
    sql_column column;
    column.name = "d";
    column.kind = sql_value_kind::date;
    return column;
}

ole_variant read(const sql_column& column, const std::string& text) {
    return get_variant(column, static_cast<unsigned long>(text.size()), text.data(), "t");
}

}  // namespace

TEST(SqlValue, CommonDateFormsGiveTheBitsOfTheGeneralReading) {
    const sql_column column = date_column();
    const char* const dates[] = {"0100-01-01", "1850-06-01", "1899-12-29", "1899-12-30", "1899-12-31",
                                 "1900-02-28", "2000-02-29", "2024-02-29", "2024-12-31", "9999-12-31"};
    const char* const times[] = {"00:00:00", "00:00:01", "06:30:15", "12:00:00", "23:59:59"};
    // The shortcut's reading of text against the general one of the same instant.
    const auto expect_same_bits = [&](const std::string& text, const std::string& with_fraction) {
        const ole_variant shortcut = read(column, text);
        const ole_variant general = read(column, with_fraction);
        ASSERT_EQ(shortcut.vartype(), VT_DATE) << text;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(shortcut.variant().date),
                  std::bit_cast<std::uint64_t>(general.variant().date))
            << text;
    };
    for (const char* date : dates) {
        expect_same_bits(date, std::string(date) + " 00:00:00.000000");
        for (const char* time : times) {
            const std::string moment = std::string(date) + " " + time;
            expect_same_bits(moment, moment + ".000000");
        }
    }
    EXPECT_EQ(column.left_empty, 0u);
    EXPECT_EQ(column.rounded, 0u);
}

TEST(SqlValue, DatesOfTheCommonFormsTheModelCannotHoldStillBecomeEmptyAndCounted) {
    const sql_column column = date_column();
    const char* const texts[] = {"2023-02-29", "2024-02-30", "2024-06-31", "2024-13-01",         "2024-00-10",
                                 "2024-05-00", "0099-12-31", "0000-00-00", "2023-02-29 10:00:00"};
    for (const char* text : texts) EXPECT_TRUE(read(column, text).is_empty()) << text;
    EXPECT_EQ(column.left_empty, std::size(texts));
}
