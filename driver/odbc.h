// Database import and export statements are kept but not carried out.
#pragma once

class INTERPRET;
class GINTERPRET;

void odbcExport(const INTERPRET *interpretation, const GINTERPRET *model);
