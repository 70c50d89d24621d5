// The GL entry points that make or use GL objects and draw, defined in the
// driver itself and exported from it, so that the application library's calls
// bind here first and are forwarded to the real library. With KZ_GL_LOG set,
// each call appends its name as one line to that file: how a case sees that a
// path makes no GL call at all.
#include <GLES/gl.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

void logCall(const char* name) {
    const char* path = std::getenv("KZ_GL_LOG");
    if (path == nullptr) {
        return;
    }
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", name);
        std::fclose(f);
    }
}

template <typename Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void glGenTextures(GLsizei n, GLuint* names) {
    logCall("glGenTextures");
    static auto real = next<void (*)(GLsizei, GLuint*)>("glGenTextures");
    real(n, names);
}

void glDeleteTextures(GLsizei n, const GLuint* names) {
    logCall("glDeleteTextures");
    static auto real = next<void (*)(GLsizei, const GLuint*)>("glDeleteTextures");
    real(n, names);
}

void glBindTexture(GLenum target, GLuint name) {
    logCall("glBindTexture");
    static auto real = next<void (*)(GLenum, GLuint)>("glBindTexture");
    real(target, name);
}

void glTexImage2D(GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum ty, const void* p) {
    logCall("glTexImage2D");
    static auto real =
        next<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)>("glTexImage2D");
    real(t, l, i, w, h, b, f, ty, p);
}

void glTexSubImage2D(GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum ty, const void* p) {
    logCall("glTexSubImage2D");
    static auto real = next<void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)>(
        "glTexSubImage2D");
    real(t, l, x, y, w, h, f, ty, p);
}

GLboolean glIsTexture(GLuint name) {
    logCall("glIsTexture");
    static auto real = next<GLboolean (*)(GLuint)>("glIsTexture");
    return real(name);
}

void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    logCall("glViewport");
    static auto real = next<void (*)(GLint, GLint, GLsizei, GLsizei)>("glViewport");
    real(x, y, w, h);
}

void glClear(GLbitfield mask) {
    logCall("glClear");
    static auto real = next<void (*)(GLbitfield)>("glClear");
    real(mask);
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    logCall("glDrawArrays");
    static auto real = next<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    real(mode, first, count);
}

}  // extern "C"
