#include "generate/ginterpret.h"

unsigned GINTERPRET::SIZE = 0;
