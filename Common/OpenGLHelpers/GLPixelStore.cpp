/*
 * Sets GL's pixel-store parameters for one transfer and puts them back. The constructor reads the
 * current values and applies tight rows; the destructor applies the saved ones. Values, the two
 * parameter tables and the index constants share one order, so a change to one must be made in
 * all.
 */
#include "Common/OpenGLHelpers/GLPixelStore.h"

#include <GL/glext.h>

#include "Common/OpenGLHelpers/GLFunctions.h"

namespace {

// Both tables in the order of Values: swap bytes, LSB first, row length, skip rows,
// skip pixels, alignment, image height, skip images.
const GLenum kUnpackParams[GLPixelStore::kParamCount] = {
    GL_UNPACK_SWAP_BYTES,  GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH,   GL_UNPACK_SKIP_ROWS,
    GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT, GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES,
};
const GLenum kPackParams[GLPixelStore::kParamCount] = {
    GL_PACK_SWAP_BYTES,  GL_PACK_LSB_FIRST, GL_PACK_ROW_LENGTH,   GL_PACK_SKIP_ROWS,
    GL_PACK_SKIP_PIXELS, GL_PACK_ALIGNMENT, GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES,
};
const int kRowLength = 2;
const int kAlignment = 5;

const GLenum* ParamsOf(GLPixelStore::Direction direction) {
    return direction == GLPixelStore::kPack ? kPackParams : kUnpackParams;
}

} // namespace

GLPixelStore::Values GLPixelStore::Defaults() {
    Values values = {{0, 0, 0, 0, 0, 4, 0, 0}};
    return values;
}

GLPixelStore::Values GLPixelStore::TightRows(GLint rowLength) {
    Values values = Defaults();
    values.v[kRowLength] = rowLength;
    values.v[kAlignment] = 1;
    return values;
}

GLPixelStore::Values GLPixelStore::Read(Direction direction) {
    const GLenum* params = ParamsOf(direction);
    Values values = Defaults(); // kept where GL writes nothing
    for (int i = 0; i < kParamCount; ++i)
        gl.GetIntegerv(params[i], &values.v[i]);
    return values;
}

// With a saved alignment of 8 and the rest at GL's defaults, a scope with rowLength 0 makes one
// call to set 1 and one to restore 8.
void GLPixelStore::Apply(Direction direction, const Values& wanted, const Values& current) {
    const GLenum* params = ParamsOf(direction);
    for (int i = 0; i < kParamCount; ++i)
        if (wanted.v[i] != current.v[i]) gl.PixelStorei(params[i], wanted.v[i]);
}

GLPixelStore::GLPixelStore(Direction dir, GLint rowLength)
    : direction(dir), saved(Read(dir)), set(TightRows(rowLength)) {
    Apply(direction, set, saved);
}

GLPixelStore::~GLPixelStore() {
    // The comparison is with set rather than with GL, so the parameters must still be as the
    // constructor left them; nested scopes have to end in reverse order.
    Apply(direction, saved, set);
}
