#pragma once
// Orvane --studio: the hinting workbench in the browser. Its web server is a
// program of its own, Orvane-studio, built beside Orvane: the server needs
// the HTTP library's shared objects, and Orvane itself stays one static file
// that needs nothing at run time. This runs it in this process's place.

// argv[1] is "--studio". Replaces the process with Orvane-studio from the
// folder this executable is in, with the same arguments; returns -1 after a
// message only when that cannot be done.
int runStudio(int argc, const char* const* argv);
