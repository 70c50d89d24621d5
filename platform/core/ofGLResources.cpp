/*
 * Keeps a locked list of pointers to objects with textures; one call tests whether their texture
 * names exist in the current context, and another has each object reload in registration order.
 */
#include "ofGLResources.h"

#include "ofCoreState.h"
#include "ofTexture.h"

#include <GLES/gl.h>

#include <algorithm>
#include <mutex>

void ofRegisterGLResource(ofGLResource* resource) {
    ofCoreState& s = ofGetCoreState();
    std::lock_guard<std::mutex> guard(s.glResourcesLock);
    std::vector<ofGLResource*>& registry = s.glResources;
    if (std::find(registry.begin(), registry.end(), resource) == registry.end()) {
        registry.push_back(resource);
    }
}

void ofUnregisterGLResource(ofGLResource* resource) {
    ofCoreState& s = ofGetCoreState();
    std::lock_guard<std::mutex> guard(s.glResourcesLock);
    std::vector<ofGLResource*>& registry = s.glResources;
    registry.erase(std::remove(registry.begin(), registry.end(), resource), registry.end());
}

bool ofGLResourcesInCurrentContext() {
    ofCoreState& s = ofGetCoreState();
    std::lock_guard<std::mutex> guard(s.glResourcesLock);
    std::vector<ofGLResource*>& registry = s.glResources;
    std::vector<const ofTexture*> textures;
    // The callbacks here and in the reload run under a non-recursive lock, so they must not
    // register or unregister anything.
    for (const ofGLResource* r : registry) {
        r->listTextures(textures);
    }
    bool any = false;
    for (const ofTexture* t : textures) {
        // glIsTexture is false for name 0, so without this skip a nameless texture would look like
        // a lost context.
        if (t->getTextureId() == 0) {
            continue;
        }
        any = true;
        // A fresh context knows none of the old names.
        if (glIsTexture(t->getTextureId()) != GL_TRUE) {
            return false;
        }
    }
    // False as well when no listed texture has a name.
    return any;
}

void ofReloadGLResources() {
    ofCoreState& s = ofGetCoreState();
    std::lock_guard<std::mutex> guard(s.glResourcesLock);
    std::vector<ofGLResource*>& registry = s.glResources;
    for (ofGLResource* r : registry) {
        r->reloadTexture();
    }
}
