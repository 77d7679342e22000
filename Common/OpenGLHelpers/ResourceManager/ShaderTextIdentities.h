// Identities of shader texts, by which the shader pool tells programs apart.
//
// Equal texts (the same bytes, the same length) get the same positive number for as long
// as a handle of it is held: by a pooled program's record, or by a request while it
// runs. The table keeps a text only that long, so the texts of rejected requests and of
// destroyed programs take no memory. New texts are numbered by one process-wide counter
// starting at 100; a number is never given twice while the library is loaded.
// Threads: used under the manager lock only. Handles may outlive the table.
#ifndef GANTRY_OPENGLHELPERS_RESOURCEMANAGER_SHADERTEXTIDENTITIES_H
#define GANTRY_OPENGLHELPERS_RESOURCEMANAGER_SHADERTEXTIDENTITIES_H

#include <cstddef>
#include <map>
#include <memory>
#include <string>

class ShaderTextIdentities {
    struct Table;

public:
    // One held identity; copies share it. An empty handle is identity 0.
    class Handle {
    public:
        Handle() = default;
        int Id() const { return pId ? *pId : 0; }

    private:
        friend class ShaderTextIdentities;
        std::shared_ptr<const int> pId;
    };

    ShaderTextIdentities();

    // The identity of `size` bytes at `text`; empty for a null or empty text.
    Handle Acquire(const char* text, size_t size);
    // Texts held now.
    size_t Size() const;

private:
    std::shared_ptr<Table> pTable;
};

#endif
