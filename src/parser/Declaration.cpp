/*
 * Marks a declaration as used; this version ignores who uses it.
 */
#include "parser/Declaration.h"

void Declaration::markUsed(bool, int) { setReferenced(); }
