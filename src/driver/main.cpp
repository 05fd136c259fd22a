#include "driver/Driver.h"

int main(int argc, char** argv) {
    // The driver handles its own failures; this is the last line of defence
    // should even reporting one fail. -1 reaches the shell as 255.
    try {
        Driver driver;
        return driver.run(argc, argv);
    } catch (...) {
        return -1;
    }
}
