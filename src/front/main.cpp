/*
 * Runs korvel_main and returns its status.
 */
#include "front/front.h"

int main(int argc, char **argv) {
    (void)argc;
    // A null pointer ends argv, so no count is passed.
    return korvel_main(argv);
}
