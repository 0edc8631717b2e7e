// The one ODBC environment that every database connection of the process shares: made by the
// first open, freed once by the database clean-up at shutdown.
#pragma once

// The environment handle (an SQLHENV), null until odbcEnvironmentInit succeeds and again after
// odbcEnvironmentFree.
void* odbcEnvironment();
// Allocates the environment and asks for ODBC 3 behaviour; the handle stays null when the driver
// manager refuses the allocation. Only once the driver manager is loaded (loadOdbc, OdbcLibrary.h).
void odbcEnvironmentInit();
// Frees the environment when it exists and clears the handle, so that a later open makes a new
// one instead of using the freed handle.
void odbcEnvironmentFree();
