/*
 * Wraps one GL buffer object and binds it through the holder, which tracks the current buffer of
 * each target. Init creates the name and its storage, and Bind notes the target in nTarget.
 * Mapping and range transfers then work on that target, but only while the holder still shows this
 * buffer there. Free gives up the binding, the GL name and the link to the holder.
 */
#include "Common/OpenGLHelpers/GLBuffer.h"

#include <Gantry/Identities.h>

#include "Common/OpenGLHelpers/GLContextHelpers.h"
#include "Common/OpenGLHelpers/GLFunctions.h"
#include "Gantry/InterfaceTable.h"

GLBuffer::GLBuffer() : nUsage(0), nSize(0), nTarget(0), bMapped(false) {}

GLBuffer::~GLBuffer() {}

HRESULT GLBuffer::QueryInterface(const _GUID& iid, void** out) {
    return AnswerFromInterfaceTable(static_cast<IGLBuffer2*>(this), {&IID_GLBuffer, &IID_GLBuffer2}, iid,
                                    out);
}

unsigned long GLBuffer::AddRef() {
    // No count is kept, so holding a reference does not prolong the object's life.
    return 1;
}

unsigned long GLBuffer::Release() {
    return 1;
}

bool GLBuffer::Init(GLContextHolder* holder, unsigned int usage, unsigned int size, void* data) {
    bool failed = !GLResource::Init(holder);
    // Without the extension no name or storage is created, and that alone does not make Init fail.
    if (!failed && Caps().bARB_vertex_buffer_object) {
        gl.GenBuffersARB(1, &nID);
        // The array target is only borrowed for the allocation; the caller's buffer is bound again
        // below, also when the allocation fails.
        GLBuffer* previous = pHolder->GetCurrentBuffer(GL_ARRAY_BUFFER_ARB);
        pHolder->BindBuffer(GL_ARRAY_BUFFER_ARB, this);

        // Read whatever the dynamic-log switch says: an out-of-memory error here makes
        // the manager clear its cache and try again. A pending error does not count
        // against the allocation.
        const bool errorPending = gl.GetError() != GL_NO_ERROR;
        gl.BufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(size), data, usage);
        failed = !errorPending && gl.GetError() != GL_NO_ERROR;

        pHolder->BindBuffer(GL_ARRAY_BUFFER_ARB, previous);
        nSize = size;
        nUsage = usage;
    }
    nTarget = 0;
    bMapped = false;
    bInitCalled = true;
    if (failed) return false;
    return CheckErrors();
}

bool GLBuffer::Bind(unsigned int target) {
    if (!InItsContext("Bind")) return false;
    const bool bound = pHolder->BindBuffer(target, this);
    // Only the latest successful target is remembered, so binding to a second target moves mapping
    // and transfers there.
    if (bound) nTarget = target;
    return bound;
}

bool GLBuffer::UnBind() {
    return InItsContext("UnBind") && ReleaseBinding();
}

bool GLBuffer::ReleaseBinding() {
    if (!pHolder) return false;
    // If another buffer has since taken the target, that binding must stay, so there is nothing to
    // undo and the call succeeds.
    if (nTarget == 0 || pHolder->GetCurrentBuffer(nTarget) != this) return true;
    pHolder->BindBuffer(nTarget, static_cast<GLBuffer*>(nullptr));
    nTarget = 0;
    return true;
}

bool GLBuffer::IsBoundOnTarget() {
    return pHolder && Caps().bARB_vertex_buffer_object && nTarget != 0 &&
           pHolder->GetCurrentBuffer(nTarget) == this;
}

// With nSize 100 and offset 90, a size of 10 is accepted and 11 refused. Offset 100 passes its own
// test but leaves 0 bytes, which no positive size fits.
bool GLBuffer::RangeAccepted(long long offset, long long size, const void* data) {
    // size > nSize - offset rather than offset + size > nSize: the sum could overflow.
    return IsBoundOnTarget() && offset >= 0 && size > 0 && offset <= nSize && size <= nSize - offset &&
           data != nullptr && !bMapped;
}

void* GLBuffer::Map(bool read, bool write) {
    GLenum access;
    if (read && write)
        access = GL_READ_WRITE_ARB;
    else if (read)
        access = GL_READ_ONLY_ARB;
    else if (write)
        access = GL_WRITE_ONLY_ARB;
    else
        return nullptr;
    if (!InItsContext("Map") || !IsBoundOnTarget() || bMapped) return nullptr;
    void* pointer = gl.MapBufferARB(nTarget, access);
    // Set only when GL returned a pointer, so a failed mapping does not block later transfers.
    bMapped = pointer != nullptr;
    return pointer;
}

bool GLBuffer::Unmap() {
    if (!InItsContext("Unmap") || !IsBoundOnTarget() || !bMapped) return false;
    const GLboolean intact = gl.UnmapBufferARB(nTarget);
    // GL_FALSE means the contents were lost while mapped, yet the buffer is unmapped all the same.
    // The flag is therefore cleared before the result is tested, and the caller has to fill the
    // buffer again.
    bMapped = false;
    if (intact == GL_FALSE) return false;
    return CheckErrors();
}

bool GLBuffer::SubData(long long offset, long long size, const void* data) {
    if (!InItsContext("SubData") || !RangeAccepted(offset, size, data)) return false;
    gl.BufferSubDataARB(nTarget, static_cast<GLintptrARB>(offset), static_cast<GLsizeiptrARB>(size), data);
    return CheckErrors();
}

bool GLBuffer::GetSubData(long long offset, long long size, void* data) {
    if (!InItsContext("GetSubData") || !RangeAccepted(offset, size, data)) return false;
    gl.GetBufferSubDataARB(nTarget, static_cast<GLintptrARB>(offset), static_cast<GLsizeiptrARB>(size), data);
    return CheckErrors();
}

unsigned int GLBuffer::UsageHint() {
    return nUsage;
}

long long GLBuffer::Size() {
    return nSize;
}

bool GLBuffer::isValid() {
    return nID != 0 && pHolder != nullptr;
}

unsigned int GLBuffer::getBufferID() {
    return nID;
}

bool GLBuffer::Free() {
    if (nID == 0) return true;
    if (pHolder) {
        ReleaseBinding();
        // A buffer bound other than through Bind may still be in the shadow: the holder
        // clears every entry naming it, as GL drops it from every binding.
        pHolder->DeleteBuffer(this);
    }
    // Cleared only after DeleteBuffer, which is handed the object rather than the name. A repeated
    // Free then returns true at its first test.
    nID = 0;
    pHolder = nullptr;
    return true;
}
