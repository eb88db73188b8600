#pragma once

namespace velmora {

// The application's entry point: creates the application object, the session
// and the root view, and runs the event loop. Qt WebEngine must have been
// initialised before (the host program does it).
int runApp(int argc, char *argv[]);

} // namespace velmora
