/*
 * Hands the command line to quartet::run, whose result becomes the exit status.
 */
#include "run.h"

int main(int argc, char** argv) { return quartet::run(argc, argv); }
