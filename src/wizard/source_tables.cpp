#include "wizard/source_tables.hpp"

#include "converter/mysql_converter_impl.hpp"
#include "sql/sql_database.hpp"
#include "tk/tk_log.hpp"

source_tables read_source_tables(mysql_converter_impl& driver, const std::string& database,
                                 const std::atomic<bool>& cancel) {
    TK_LOG(2, "read_source_tables(%s)", database.c_str());
    sql_engine& engine = driver.engine();
    if (!engine.connected() || !engine.ping()) driver.connect_mysql_server(cancel);
    // Opened without its snapshot: only the lists are read.
    auto opened = engine.open_db(database, 0, std::string());
    auto& source = dynamic_cast<sql_database&>(*opened);
    source_tables result;
    result.tables = source.tables();
    result.views = source.views();
    result.ignore_case = source.names_ignore_case();
    return result;
}
