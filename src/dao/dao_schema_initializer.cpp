/*
 * Builds the Jet fields of a new Access table from source column descriptions. The constructor
 * copies each source column under a final name chosen by udb_naming over validator_, keeping its
 * flags. initialize then walks these copies in order. For each one it maps the type with
 * dao_field_type, creates and appends the field, sets Required and AllowZeroLength, adds a default
 * when Access can hold it, and sets attribute bits. A default that cannot be expressed is recorded
 * in left_out_ with its reason, and the table is still built. default_expression and the helpers
 * before it decide how a source default's text becomes Access expression text.
 */
#include "dao/dao_schema_initializer.hpp"

#include <cctype>
#include <cstdlib>

#include "dao/dao_call.hpp"
#include "jet/date_time_ext.hpp"
#include "ole/ole_misc.hpp"
#include "tk/tk_log.hpp"
#include "udb/udb_naming.hpp"

using namespace jet::model;

namespace {

// Jet's Decimal holds at most 28 digits.
constexpr std::uint32_t max_decimal_precision = 28;

bool wider_than_jet_decimal(const udb_field& column) {
    // DECIMAL(30,4) is wider, so dao_field_type makes it Double, and initialize traces it.
    return column.vartype == VT_DECIMAL && column.precision > max_decimal_precision;
}

std::string trimmed_upper(std::string_view text) {
    // Trims whitespace at both ends and uppercases: " now() " gives "NOW()".
    std::size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    std::string out(text.substr(a, b - a));
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The name of a function-like default without its argument list: "NOW(6)" -> "NOW".
std::string function_name(const std::string& upper) {
    // Text without a parenthesis is returned whole, as in "CURRENT_TIMESTAMP". Otherwise it must
    // end in ')' with only digits and spaces inside: "NOW (6)" gives "NOW", and "NOW(a)" gives the
    // empty text.
    std::size_t open = upper.find('(');
    if (open == std::string::npos) return upper;
    if (upper.back() != ')') return {};
    for (std::size_t i = open + 1; i + 1 < upper.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(upper[i])) && upper[i] != ' ') return {};
    std::string name = upper.substr(0, open);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// Access's function for a MySQL date/time default expression; empty when it is none.
std::string access_date_function(const std::string& upper) {
    // "CURDATE()" gives "Date()", "UTC_TIME(3)" gives "Time()", and any other name gives the empty
    // text.
    std::string name = function_name(upper);
    for (const char* now : {"CURRENT_TIMESTAMP", "NOW", "LOCALTIME", "LOCALTIMESTAMP", "SYSDATE", "UTC_TIMESTAMP"})
        if (name == now) return "Now()";
    for (const char* date : {"CURRENT_DATE", "CURDATE", "UTC_DATE"})
        if (name == date) return "Date()";
    for (const char* time : {"CURRENT_TIME", "CURTIME", "UTC_TIME"})
        if (name == time) return "Time()";
    return {};
}

bool is_number_literal(std::string_view text) {
    std::string s(text);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    if (s.empty()) return false;
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    return end != s.c_str() && *end == '\0';
}

bool is_numeric_type(VARTYPE vt) {
    switch (vt) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL:
    // VT_BOOL counts as numeric here, but default_expression exempts it from the number test.
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8: return true;
    default: return false;
    }
}

}  // namespace

std::int16_t dao_field_type(const udb_field& column) {
    switch (column.vartype) {
    case VT_I2:
    // Unsigned types map to the signed Jet type of the same width, so VT_UI2 gives db_integer.
    case VT_UI2: return db_integer;
    case VT_I4:
    case VT_UI4: return db_long;
    case VT_R4: return db_single;
    case VT_DECIMAL: return wider_than_jet_decimal(column) ? db_double : db_decimal;
    case VT_R8: return db_double;
    case VT_CY: return db_currency;
    // A scale above zero asks for fractions of a second: VT_DATE with scale 3 gives
    // db_date_time_ext.
    case VT_DATE: return column.scale > 0 ? db_date_time_ext : db_date;
    // Text of size 1 to 255 is a Text field. Size 0, meaning no limit, or anything above 255
    // becomes Memo: size 100 gives db_text, and size 0 or 300 gives db_memo.
    case VT_BSTR: return column.size >= 1 && column.size <= 255 ? db_text : db_memo;
    case VT_BOOL: return db_boolean;
    case VT_I1:
    case VT_UI1: return db_byte;
    case VT_I8:
    case VT_UI8: return db_big_int;
    case VT_BLOB:
    case VT_BLOB_OBJECT: return column.size >= 1 && column.size <= 255 ? db_binary : db_long_binary;
    default: throw ole_type_exception();
    }
}

bool can_be_indexed(const udb_field& column) {
    if (column.vartype == VT_BLOB) return false;
    if (column.vartype == VT_BSTR && column.size > 255) return false;
    // Memo and long binary fields (text of size 0, binary objects above 255 bytes) cannot be
    // index columns in Jet: the index is dropped instead of failing the whole table.
    if (column.vartype == VT_BSTR || column.vartype == VT_BLOB_OBJECT) {
        // A text of size 0, or a binary object of size 0 or above 255, maps to Memo or Long Binary
        // here.
        std::int16_t type = dao_field_type(column);
        if (type == db_memo || type == db_long_binary) return false;
    }
    return true;
}

std::string dao_schema_initializer::quote_def_value(const std::string& text) {
    TK_LOG(1, "dao_schema_initializer::quote_def_value(%s)", text.c_str());
    // The text a"b becomes "a""b", with quotes around it.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string dao_schema_initializer::default_expression(const udb_field& column, std::string_view text,
                                                       std::string& why) {
    // The function name is looked up on the trimmed uppercase text, but a literal is later checked
    // and written from the text as given.
    std::string upper = trimmed_upper(text);
    std::string function = access_date_function(upper);
    // Without word from the source, a date column's CURRENT_TIMESTAMP is still an expression.
    if (column.b_default_is_expression || (column.vartype == VT_DATE && !function.empty())) {
        if (column.vartype == VT_DATE && !function.empty()) return function;
        why = "Access cannot evaluate it";
        return {};
    }
    if (column.vartype == VT_DATE) {
        // A literal date; a text that is no date (the zero date among them) cannot be one. A
        // Date/Time Extended field takes years from 1 and fractions to 100 ns.
        const bool extended = column.scale > 0 && jet::parse_date_time_ext(text);
        if (!extended && ole_variant::from_string(text, VT_DATE).vartype() != VT_DATE) {
            why = "not a date Access holds";
            return {};
        }
        return quote_def_value(std::string(text));
    }
    // Text columns take any text, always quoted.
    if (column.vartype == VT_BSTR) return quote_def_value(std::string(text));
    // A numeric column other than Boolean needs a number literal, so 'abc' on a VT_I4 column is
    // left out as "not a number". Types that are neither numeric, text nor date pass their text
    // unchanged.
    if (is_numeric_type(column.vartype) && !is_number_literal(text) && column.vartype != VT_BOOL) {
        why = "not a number";
        return {};
    }
    return std::string(text);
}

dao_schema_initializer::dao_schema_initializer(TableDef* table, const udb_schema& source_columns)
    : table_(table), validator_(source_columns) {
    TK_LOG(2, "dao_schema_initializer::ctor");
    // Names are settled against validator_, so names_map reports each source column's final name.
    udb_naming naming(validator_, udb_name_kind::column);
    for (const udb_field& source : source_columns) {
        std::string final_name = naming.name(source.name);
        auto field = std::make_unique<udb_field>(source.size, final_name, source.vartype, source.b_not_null,
                                                 source.b_auto_increment, source.def_value, source.date_kind,
                                                 source.precision, source.scale);
        // These flags are not constructor arguments, so they are copied one by one.
        field->b_grows_to_fit = source.b_grows_to_fit;
        field->b_required_unless_null = source.b_required_unless_null;
        field->b_default_is_expression = source.b_default_is_expression;
        add_field(std::move(field));
    }
}

void dao_schema_initializer::initialize() {
    TK_LOG(2, "dao_schema_initializer::initialize");
    ole_com_ptr<Fields> fields;
    dao_check(table_->get_Fields(fields.out()), fields);
    // The running size total is only traced.
    std::uint64_t total = 0;
    int i = 0;
    for (const udb_field& column : *this) {
        std::int16_t type = dao_field_type(column);
        ole_variant name(column.name);
        ole_variant type_arg(static_cast<std::int32_t>(type));
        ole_variant size_arg(static_cast<std::int32_t>(column.size));
        total += column.size;
        TK_LOG(2, "Field #%d, type=%d, size=%d, total size=%d", i, column.vartype, static_cast<int>(column.size),
               static_cast<int>(total));
        ole_com_ptr<Field> field;
        dao_check(table_->CreateField(name.variant(), type_arg.variant(), size_arg.variant(), field.out()), field);
        if (type == db_decimal) {
            // A precision of 0 means none was given and becomes 28, and the scale is clamped to
            // the precision. DECIMAL(5,8) is written as precision 5, scale 5; precision 0 with
            // scale 2 as 28 and 2.
            std::uint32_t precision = column.precision ? column.precision : max_decimal_precision;
            std::uint32_t scale = std::min(column.scale, precision);
            dao_check(field->put_Precision(static_cast<std::int16_t>(precision)));
            dao_check(field->put_Scale(static_cast<std::int16_t>(scale)));
        } else if (wider_than_jet_decimal(column)) {
            TK_LOG(2, "Field '%s': DECIMAL(%u,%u) is wider than Access's 28 digits, stored as Double",
                   column.name.c_str(), column.precision, column.scale);
        }
        dao_check(fields->Append(field.get()));
        dao_check(field->put_Required(column.b_not_null ? 1 : 0));
        dao_check(field->put_AllowZeroLength(1));

        std::string text = column.def_value.to_string();
        // The empty text is a default of its own for a text field (Access's "" expression).
        bool empty_text_default = text.empty() && column.vartype == VT_BSTR && column.def_value.vartype() == VT_BSTR;
        if (!text.empty() || empty_text_default) {
            TK_LOG(1, "Putting default value: (%d, %s)", column.def_value.vartype(), text.c_str());
            std::string why;
            std::string expression = default_expression(column, text, why);
            if (!expression.empty()) {
                // The expression is sent as text when ole_is_quoted_type holds for the column or
                // the text was rewritten, as with a date function or a quoted literal. Otherwise
                // the source variant is sent as it is: a default of 5 on a VT_I4 column stays a
                // number.
                bool as_text = ole_is_quoted_type(column.vartype) || expression != text;
                ole_variant value = as_text ? ole_variant::from_string(expression, VT_BSTR) : column.def_value;
                dao_check(field->put_DefaultValue(value.variant()));
            } else {
                std::string item = "default of column " + column.name + " (" + text + "): " + why;
                TK_LOG(2, "Left out: %s", item.c_str());
                left_out_.push_back(std::move(item));
            }
        }
        std::int32_t added = 0;
        // Grows-to-fit applies only to Text fields, auto-increment only to Long fields, and
        // required-unless-null only when the column is not already required.
        if (type == db_text && column.b_grows_to_fit) added |= db_grows_to_fit_field;
        if (column.b_required_unless_null && !column.b_not_null) added |= db_required_unless_null_field;
        if (type == db_long && column.b_auto_increment) added |= db_auto_incr_field;
        if (added != 0) {
            // The current attributes are read first so that the new bits are added to them, not
            // put in their place.
            std::int32_t attributes = 0;
            dao_check(field->get_Attributes(&attributes));
            dao_check(field->put_Attributes(attributes | added));
        }
        // A VT_I8 auto-increment column becomes db_big_int without numbering itself. Only a trace
        // records that.
        if (type != db_long && column.b_auto_increment) {
            TK_LOG(2, "Field '%s' cannot number itself in Access (type %d): stored without auto-increment",
                   column.name.c_str(), type);
        }
        ++i;
    }
}
