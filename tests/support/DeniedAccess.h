#pragma once

// Root reads a mode-000 file and writes into a read-only folder, so a test of a
// denied access would see none. Such a test starts with
//     if (!DeniedAccess::runHere()) return;
// As root, runHere() runs the current test again in a child of this binary that has
// lost the capabilities that pass over file modes, checks that the child passed and
// returns false; elsewhere (not root, or in that child) it returns true.
namespace DeniedAccess {
bool runHere();
}
