#pragma once

// Turns the system's requests to end the program (SIGTERM, SIGINT) into the widget kit's quit
// event, so the program ends as after its Quit command: windows closed, orderly shut-down,
// exit code 0.
class KVTerminationHandler {
public:
    // Needs the application object; installs once.
    static void install();
    // True once such a request arrived.
    static bool terminationRequested();
};
