// Framebuffer bindings shared by the render-target and read-back operations.
#ifndef GANTRY_OPENGLHELPERS_RESOURCEMANAGER_RENDERTARGETBINDINGS_H
#define GANTRY_OPENGLHELPERS_RESOURCEMANAGER_RENDERTARGETBINDINGS_H

class GLContextHolder;
class GLFrameBufferObject;

// Binds no framebuffer wherever the holder has `fbo` bound. A framebuffer goes back to
// its pool only through here: an idle pooled object still bound on some binding could
// be handed out to a second user, or deleted, while GL still renders into or reads
// from it.
void UnbindFramebufferEverywhere(GLContextHolder* holder, GLFrameBufferObject* fbo);

#endif
