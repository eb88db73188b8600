#pragma once

namespace velmora {

// Closes a file descriptor. Qt WebEngine's library exports a close() of its
// own; a plain call to close() from this library can be bound to it when the
// library is linked, and the browser engine is then loaded with the client at
// start-up instead of with the first web view.
int closeDescriptor(int fd);

} // namespace velmora
