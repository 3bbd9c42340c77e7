/*
 * Wraps dlopen, dlsym and dlclose, turning the text of dlerror into the caller's error string and
 * falling back to a fixed message when dlerror has none.
 */
#include "runtime/dynamic_library.h"

#include <dlfcn.h>

namespace {

// dlerror returns the last error and clears it, so it yields text only once per failure; the
// fallback covers a null result.
std::string LastError(const char* fallback) {
    const char* text = dlerror();
    return text != nullptr ? text : fallback;
}

} // namespace

void* LoadSharedLibrary(const std::string& pathOrName, std::string* error) {
    // Clears any earlier error, so that a failure below reports this call's reason and not a stale
    // one.
    dlerror();
    // RTLD_NOW: a library with unresolved symbols is refused here, not at its first call.
    void* handle = dlopen(pathOrName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr && error != nullptr) *error = LastError("cannot be loaded");
    return handle;
}

void* GetSharedLibraryFunction(void* library, const char* name, std::string* error) {
    if (library == nullptr) {
        if (error != nullptr) *error = "no library";
        return nullptr;
    }
    // Clears a stale error first, so a null address is reported with the reason of this lookup.
    dlerror();
    void* address = dlsym(library, name);
    if (address == nullptr && error != nullptr)
        *error = LastError((std::string(name) + " not found").c_str());
    return address;
}

void UnloadSharedLibrary(void* library) {
    if (library != nullptr) dlclose(library);
}
