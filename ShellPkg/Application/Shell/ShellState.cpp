/*
 * Defines the state shared across the shell, zeroed without a run-time constructor.
 */
#include "Shell.h"

constinit SHELL_STATE ShellInfoObject = {};
