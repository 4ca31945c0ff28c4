#include "driver/odbc.h"

// There is no database connection; the first printed model is handed here
// and nothing happens.
void odbcExport(const INTERPRET *, const GINTERPRET *) {}
