// Display lists shared by scene objects whose geometry is the same.
//
// A primitive's list depends only on its shape parameters, so a scene of many copies of one
// model would otherwise hold as many copies of each list, the bulk of its memory. An object that
// can name its geometry with a key (TGLBaseSceneObject::SharedGeometryKey) takes its list from
// here: the first user of a key records it, later users replay the same list. An entry lives as
// long as some object uses it and holds its list in one share group of contexts.
#pragma once

#include <string>

#include <tovaro/gl/GLContextHandles.h>

namespace tovaro {

class TGLContext;

struct TGLSharedList {
    std::string key;
    TGLListHandle handle;
    int users = 0;
    // Recorded to the end: a build that raised leaves the list to be recorded again.
    bool complete = false;
};

// The entry for key whose list the current context can call (or one with no list yet), made
// when there is none; counts one more user. Needs a current context.
TGLSharedList* AcquireSharedList(const std::string& key);
// Counts one user less; the last one deletes the list and the entry.
void ReleaseSharedList(TGLSharedList* entry);
// Entries alive (for tests).
int SharedListCount();

}  // namespace tovaro
