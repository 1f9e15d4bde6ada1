#pragma once

// Standing between one shared library and the functions it takes from others. A library's calls of
// another's functions go through its own table of their addresses, which the dynamic linker fills as it
// loads it; an entry of that table pointed elsewhere reaches a function of ours in place of the one the
// library asked for, for the calls of that library alone. The program's own calls and every other
// library's are not touched.
//
// Made for ELF objects on the machines the program is built for (x86-64 and 64-bit ARM).

#include <span>

namespace LibraryImports {

struct Redirection {
    const char* name;   // the function as the library imports it: "fwrite"
    void* replacement;  // what the library's calls of it reach from now on
    void** original;    // set to what they reached until now
};

// Points the calls that the shared object holding `inLibrary` makes to each named function at its
// replacement. Returns false, and changes nothing, when the object's tables cannot be read or one of
// the names is not among its imports.
bool redirect(const void* inLibrary, std::span<Redirection> redirections);

}  // namespace LibraryImports
