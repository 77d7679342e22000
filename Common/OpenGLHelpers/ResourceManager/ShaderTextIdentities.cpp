#include "Common/OpenGLHelpers/ResourceManager/ShaderTextIdentities.h"

#include <string_view>

namespace {

// Process-wide, as the identities of one text must differ from those of texts that came
// and went before it; changed only under the manager lock.
int s_nNextCodeID = 100;

} // namespace

struct ShaderTextIdentities::Table {
    // The text itself is the key: a hit compares the bytes, never a digest.
    std::map<std::string, std::weak_ptr<const int>, std::less<>> entries;
};

ShaderTextIdentities::ShaderTextIdentities() : pTable(std::make_shared<Table>()) {}

ShaderTextIdentities::Handle ShaderTextIdentities::Acquire(const char* text, size_t size) {
    Handle handle;
    if (!text || size == 0) return handle;
    const std::string_view key(text, size);
    auto entry = pTable->entries.find(key);
    if (entry != pTable->entries.end()) {
        handle.pId = entry->second.lock();
        if (handle.pId) return handle;
    } else {
        entry = pTable->entries.emplace(std::string(key), std::weak_ptr<const int>()).first;
    }
    // The last handle takes the text out of the table, if the table is still there.
    std::weak_ptr<Table> table = pTable;
    const auto position = entry;
    handle.pId = std::shared_ptr<const int>(new int(s_nNextCodeID++), [table, position](const int* id) {
        if (std::shared_ptr<Table> alive = table.lock()) alive->entries.erase(position);
        delete id;
    });
    entry->second = handle.pId;
    return handle;
}

size_t ShaderTextIdentities::Size() const {
    return pTable->entries.size();
}
