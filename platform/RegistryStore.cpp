#include "RegistryStore.h"

// The store interface has no code of its own; this file anchors it in the library.
