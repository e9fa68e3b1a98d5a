#include "platform/modules/ClassSpace.h"

// A shared library without the entry function.
VORN_MODULE_EXPORT int vorn_module_version() { return 1; }
