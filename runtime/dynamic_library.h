// Loading shared libraries at run time (the spectrometer library): the platform's LoadLibrary
// and GetProcAddress on top of dlopen and dlsym.
#pragma once

#include <string>

// Loads a shared library by path (with a "/") or by name through the standard search
// (LD_LIBRARY_PATH, the system's library folders). Returns its handle, or null with the reason
// in *error.
void* LoadSharedLibrary(const std::string& pathOrName, std::string* error);
// The address of an exported function, or null with the reason in *error.
void* GetSharedLibraryFunction(void* library, const char* name, std::string* error);
// Releases a library loaded with LoadSharedLibrary.
void UnloadSharedLibrary(void* library);
