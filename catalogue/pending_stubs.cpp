// TEMPORARY: empty bodies for operations whose real implementation is being written. Each owner deletes its
// definitions from here when its own file defines them.
#include "InfoCatalogue.h"

void InfoCatalogue::powerListenerUpdated(const NSNotification&) {}
