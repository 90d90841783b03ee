// The Access file formats a new destination can be written in: Access 2000 (Jet 4, ".mdb") and
// the Access 2007 and later formats (".accdb"). Access 2016 adds the Large Number type, Access
// 2019 Date/Time Extended.
#pragma once

enum class dao_file_format { access2000, access2007, access2010, access2016, access2019 };
