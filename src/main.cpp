/*
 * Hands control to the shell; the program does nothing else.
 */
#include "shell/run_shell.hpp"

int main() { kivo::run_shell(); }
