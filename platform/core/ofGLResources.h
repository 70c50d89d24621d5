#pragma once

class ofTexture;

#include <vector>

// An object whose GL textures must follow the application into a new GL
// context. It registers while it may hold textures (from its allocation to its
// clear or its end); every call happens on the thread that owns the GL context, and
// neither function below may be called from within reloadTexture.
class ofGLResource {
public:
    // Appends the textures this object holds now; used to tell whether the
    // current context still knows them.
    virtual void listTextures(std::vector<const ofTexture*>& out) const = 0;
    // Forgets the old names (they are not this context's, and may belong to
    // live objects in it), creates the textures again in the current context
    // and marks their contents for upload, or leaves that to the next use.
    virtual void reloadTexture() = 0;

protected:
    ~ofGLResource() = default;
};

void ofRegisterGLResource(ofGLResource* resource);
void ofUnregisterGLResource(ofGLResource* resource);

// True when something is registered and the current context knows every
// registered texture: it is the context they were made in.
bool ofGLResourcesInCurrentContext();
// Re-creates every registered object's textures in the current context.
void ofReloadGLResources();
