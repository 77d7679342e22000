#include "MovitTexturePool.h"

#include <movit/resource_pool.h>

struct MovitTexturePool::Pool {
    // A free list large enough for one 3840 x 2160 float texture (132 MB), so that the
    // largest size of the benchmark stays pooled as it does in ours.
    movit::ResourcePool resources{100, size_t(1) << 30};
};

MovitTexturePool::MovitTexturePool() : pool(new Pool) {}

MovitTexturePool::~MovitTexturePool() {
    delete pool;
}

unsigned int MovitTexturePool::Create(bool isFloat, int width, int height) {
    return pool->resources.create_2d_texture(isFloat ? GL_RGBA32F : GL_RGBA8, width, height);
}

void MovitTexturePool::Release(unsigned int texture) {
    pool->resources.release_2d_texture(texture);
}
