// The running count of pooled video memory against the budget, and the memory report.
#include "Common/OpenGLHelpers/ResourceManager/ResourceManagerGL.h"

#include "Common/Logging/Logging.h"

// Sums nResourceSize over the whole pool, records still handed out included, so the total can
// exceed what a clearing pass would free; an empty pool gives 0.
template <class T> uint32_t ResourceManagerGL::GetMemoryUsing(std::vector<T>& pool) {
    // The lock is re-entrant, so a caller that already holds it may call this.
    CCritSectHolder lock(pManagerLock);
    uint32_t total = 0;
    for (const T& record : pool)
        total += record.nResourceSize;
    return total;
}

// The template body is in this source file, so a further pool type used from elsewhere needs its
// own instantiation here.
template uint32_t ResourceManagerGL::GetMemoryUsing<TextureData>(std::vector<TextureData>&);
template uint32_t ResourceManagerGL::GetMemoryUsing<RenderBufferData>(std::vector<RenderBufferData>&);
template uint32_t ResourceManagerGL::GetMemoryUsing<BufferData>(std::vector<BufferData>&);

void ResourceManagerGL::PrintMemoryInfo() {
    // Tested first, so with logging off no pool is walked for its sum.
    if (!g_bTurnOnDynamicLog) return;
    GLLogger log(&g_GlobalLogger, "PrintMemoryInfo");
    LOG_INFO_MSG(log, "Current cache size = %d, Max cache size = %d", nCurrentCacheSize, nMaxCacheSize);
    LOG_INFO_MSG(log, "Texture using Memory = %d KB, Count = %d", static_cast<int>(GetMemoryUsing(vTextures)),
                 static_cast<int>(vTextures.size()));
    LOG_INFO_MSG(log, "Render Buffer using Memory = %d KB, Count = %d",
                 static_cast<int>(GetMemoryUsing(vRenderBuffers)), static_cast<int>(vRenderBuffers.size()));
    LOG_INFO_MSG(log, "Buffer using Memory = %d KB, Count = %d", static_cast<int>(GetMemoryUsing(vBuffers)),
                 static_cast<int>(vBuffers.size()));
}
