// The answer callbacks of the plain, brave and cautious modes.
#pragma once

#include "generate/generate.h"

bool DatalogCallback(MODEL_GENERATOR *g, const INTERPRET *interpretation, const GINTERPRET *model);
// Returns false once further answer sets cannot change the query's answers; a ground query is
// settled by the first one.
bool BraveCallback(MODEL_GENERATOR *g, const INTERPRET *interpretation, const GINTERPRET *model);
bool CautiousCallback(MODEL_GENERATOR *g, const INTERPRET *interpretation, const GINTERPRET *model);

typedef void (*FrontendHook)();
// Null by default, so test it before calling.
extern ModelCallback ModelCallbackOfMode;
extern ModelCallback CheckCallbackOfMode;
extern FrontendHook CallbackAfterParsing;
extern FrontendHook CallbackAfterGrounding;
