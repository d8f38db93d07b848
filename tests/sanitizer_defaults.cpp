// The sanitizer defaults of every test program.
#include "platform/sys/sanitizer_defaults.h"
