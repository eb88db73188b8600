#pragma once

namespace velmora {

// The application's entry point: sets up graphics for Qt Quick and a later
// Qt WebEngine, creates the application object with its identity, the session
// and the root view, and runs the event loop until the main window closes.
int runApp(int argc, char *argv[]);

} // namespace velmora
