// Pixel-store state of one transfer direction (unpack: uploads, pack: read-back).
//
// GL applies the context's pixel-store parameters to every transfer from or to client
// memory: a host's alignment of 8, a skip count or byte swapping left in force makes an
// upload read outside the caller's rows. GLPixelStore reads the parameters of one
// direction, and puts back the ones a caller changed. No lock; used on the thread that
// has the context current.
#ifndef GANTRY_OPENGLHELPERS_GLPIXELSTORE_H
#define GANTRY_OPENGLHELPERS_GLPIXELSTORE_H

#include <GL/gl.h>

class GLPixelStore {
public:
    enum Direction { kUnpack, kPack };
    enum { kParamCount = 8 };

    // The values of one direction, in the order of its parameter table.
    struct Values {
        GLint v[kParamCount];
    };

    // GL's initial values: rows aligned to 4 bytes, no row length, skips or swapping.
    static Values Defaults();
    // Tight rows of rowLength pixels (0: the transfer's width), byte aligned, no skips.
    static Values TightRows(GLint rowLength);

    // Reads the direction's current values from GL.
    static Values Read(Direction direction);
    // Sets wanted, calling GL only for the values that differ from current.
    static void Apply(Direction direction, const Values& wanted, const Values& current);

    // Scope of one transfer: sets tight rows of rowLength pixels and puts back on
    // destruction what the context had before.
    GLPixelStore(Direction direction, GLint rowLength);
    ~GLPixelStore();
    GLPixelStore(const GLPixelStore&) = delete;
    GLPixelStore& operator=(const GLPixelStore&) = delete;

private:
    Direction direction;
    Values saved;
    Values set;
};

#endif
