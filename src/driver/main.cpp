#include "driver/Driver.h"

#include "util/Flags.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

// Releasing the program's objects one by one at exit costs about a tenth of
// a whole run and frees nothing the system would not take back at once. By
// the time the driver returns, the font is written, closed and in place, so
// the product build keeps the objects, flushes the standard output and leaves
// without destructors. The sanitizer build tears everything down, so that its
// leak and use-after-free checks keep covering the release of every object.
[[noreturn, maybe_unused]] void leave(int status) {
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    // The driver handles its own failures; this is the last line of defence
    // should even reporting one fail. -1 reaches the shell as 255.
    try {
#ifdef ORVANE_SANITIZE
        Driver driver;
        return driver.run(argc, argv);
#else
        util::keepObjectsFlag = true;
        Driver driver;
        leave(driver.run(argc, argv));
#endif
    } catch (...) {
        return -1;
    }
}
