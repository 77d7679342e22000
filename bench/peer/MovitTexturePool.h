// movit's ResourcePool (Debian's libmovit-dev), the peer of the texture pool in the
// benchmarks, behind a header that includes no GL header: movit's own pulls in libepoxy's
// gl.h, which cannot share a translation unit with the system GL headers the rest of a
// benchmark uses. Needs a current GL context, as the pool itself does.
#pragma once

class MovitTexturePool {
public:
    MovitTexturePool();
    ~MovitTexturePool();
    MovitTexturePool(const MovitTexturePool&) = delete;
    MovitTexturePool& operator=(const MovitTexturePool&) = delete;

    // A 2D texture of that size, GL_RGBA32F when isFloat, else GL_RGBA8: from the pool's
    // free list when it holds one, else new.
    unsigned int Create(bool isFloat, int width, int height);
    // Back to the free list.
    void Release(unsigned int texture);

private:
    struct Pool;
    Pool* pool;
};
