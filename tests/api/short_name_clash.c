/* A host macro of a short name with another value: the compiler must say so,
 * unless the host opts out of the short names. */
#define MODE_JOINT 3
#include "quartet.h"

int main(void) { return QUARTET_MODE_JOINT == 18 ? 0 : 1; }
