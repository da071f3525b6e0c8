// The engine's process-wide start-up and shutdown. Before any component
// exists, the database registry holds the in-memory database "MEMORY" and
// then the temporary database "TEMP", local cursors are registered, and the
// session list with the default session "Default" exists.
//
// Shutdown is a call, not a static destructor: the storage engine's own
// process-wide objects may be gone by the time static destructors run, and
// closing a database needs them. The application calls ShutdownEngine()
// before it returns from main; the registry's "MEMORY" and "TEMP" live on
// until the process ends.
#pragma once

namespace qbx {

// Runs the start-up once; later calls do nothing. Sessions() calls it.
void StartEngine();

// Frees every session of the list, last first (the default one too), which
// closes their databases; a disk database nobody uses any more leaves the
// registry. Components must not be used afterwards.
void ShutdownEngine();

// True once a dataset or database component was made for a designer;
// never reset. Cursors take it when they build their field definitions.
bool DesignTimeFlag();
void SetDesignTimeFlag();

}  // namespace qbx
