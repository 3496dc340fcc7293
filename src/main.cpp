/*
 * Passes the command line to the startup code and returns its status.
 */
#include "main/startup.hpp"

int main(int argc, char** argv) { return kivo::startup::run(argc, argv); }
