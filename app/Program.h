#pragma once

// The program's entry and its start-up steps before the event loop.
namespace Program {

// Runs the program: start-up, the event loop, then the release of the globals.
int Main(int &argc, char **argv);

void Startup();
void InitFileTypes();
void NewAppInstance();
void ApplicationAddMenuHandlers();
void MakeDefaultView();

// Releases the module globals and the application object.
void ReleaseGlobals();

} // namespace Program
