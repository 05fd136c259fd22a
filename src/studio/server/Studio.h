#pragma once
// The studio's server: compiles the program, serves the page and its
// documents on 127.0.0.1 to whoever brings the token, compiles again when
// the program or its font changes on disk and tells every open page so
// through server-sent events, until it is told to stop.

#include <memory>
#include <string>

#include "studio/server/GlyphRenderer.h"
#include "studio/server/Options.h"
#include "studio/server/ProgramCompiler.h"

namespace studio {

// Runs the studio until SIGINT, SIGTERM or SIGHUP; the exit status. The
// calling thread must have those signals blocked (so must every thread
// started before), as main does.
int serve(const StudioOptions& options, std::unique_ptr<ProgramCompiler> compiler,
          std::unique_ptr<GlyphRenderer> renderer);

// Whether a request brings the token, in its query or in the cookie the
// page was given. Compares in time independent of where they differ.
bool sameToken(const std::string& given, const std::string& token);

}  // namespace studio
