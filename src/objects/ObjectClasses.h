// The start-up registration of the primitive object classes, so that stored descriptions can
// name them. The registration runs once, from a static initialiser in ObjectClasses.cpp, in the
// fixed order below; executables link the layer whole, so it cannot be dropped.
#pragma once

#include <span>

#include <tovaro/base/Classes.h>

namespace tovaro {

// The primitive classes in the order they are registered.
std::span<const TClassInfo* const> ObjectClasses();
// Registers them all (again: registering a class twice is harmless). Counted, so that only the
// first call does the work; answers how many calls came before.
int RegisterObjectClasses();

}  // namespace tovaro
