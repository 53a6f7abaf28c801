#pragma once
// Fills the application object's links with the shell: the markup controller, the skinned
// device messages and the main dialog.
struct CShellBindings;

void InstallShellBindings(CShellBindings& bindings);
