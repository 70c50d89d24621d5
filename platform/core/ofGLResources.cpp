#include "ofGLResources.h"

#include "ofTexture.h"

#include <GLES/gl.h>

#include <algorithm>
#include <mutex>

namespace {

// Registration comes from the GL thread and, for the last clears, from the
// thread that ends the process.
std::mutex registryLock;
std::vector<ofGLResource*> registry;

}  // namespace

void ofRegisterGLResource(ofGLResource* resource) {
    std::lock_guard<std::mutex> guard(registryLock);
    if (std::find(registry.begin(), registry.end(), resource) == registry.end()) {
        registry.push_back(resource);
    }
}

void ofUnregisterGLResource(ofGLResource* resource) {
    std::lock_guard<std::mutex> guard(registryLock);
    registry.erase(std::remove(registry.begin(), registry.end(), resource), registry.end());
}

bool ofGLResourcesInCurrentContext() {
    std::lock_guard<std::mutex> guard(registryLock);
    std::vector<const ofTexture*> textures;
    for (const ofGLResource* r : registry) {
        r->listTextures(textures);
    }
    bool any = false;
    for (const ofTexture* t : textures) {
        if (t->getTextureId() == 0) {
            continue;
        }
        any = true;
        // A fresh context knows none of the old names.
        if (glIsTexture(t->getTextureId()) != GL_TRUE) {
            return false;
        }
    }
    return any;
}

void ofReloadGLResources() {
    std::lock_guard<std::mutex> guard(registryLock);
    for (ofGLResource* r : registry) {
        r->reloadTexture();
    }
}
