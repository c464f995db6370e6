/*
 * Hands the arguments to skelvor::run, whose result becomes the exit status.
 */
#include "driver/run.h"

int main(int argc, char** argv) { return skelvor::run(argc, argv); }
