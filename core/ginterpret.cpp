/*
 * Defines the one size that interpretations built without a size of their own take, zero until it
 * is set.
 */
#include "core/ginterpret.h"

unsigned GINTERPRET::SIZE = 0;
