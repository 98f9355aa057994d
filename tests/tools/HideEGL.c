/* Preloaded into a tool under test to make it meet a machine without libEGL: loading it fails as
 * if the file were not there; every other library loads as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <string.h>

void* dlopen(const char* name, int flags) {
    static void* (*real)(const char*, int) = NULL;
    if (!real) real = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    if (name && strstr(name, "libEGL.so")) return NULL;
    return real(name, flags);
}
