// Texts of parsed property lists read with their real length. A parsed string or key may hold a
// zero byte before its end (a binary list can spell one), and libplist's copying getters
// (plist_get_string_val, plist_get_key_val, plist_dict_next_item with a key) abort the process
// on such a text. These readers never call them. Header-only and compiled into each library
// that reads property lists; nothing here is exported.
#ifndef GANTRY_SHARED_PLISTTEXT_H
#define GANTRY_SHARED_PLISTTEXT_H

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace gantry::plisttext {

// The bytes of a string node, zero bytes included; false for a node of another kind.
inline bool StringBytes(plist_t node, std::string& bytes) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return false;
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (!text) return false;
    bytes.assign(text, static_cast<size_t>(length));
    return true;
}

// The bytes of a dictionary's key node, zero bytes included. libplist offers no length for a
// key, but its XML writer writes the whole key, escaping only "&", "<" and ">".
inline bool KeyBytes(plist_t keyNode, std::string& bytes) {
    if (!keyNode || plist_get_node_type(keyNode) != PLIST_KEY) return false;
    char* xml = nullptr;
    uint32_t size = 0;
    plist_to_xml(keyNode, &xml, &size);
    if (!xml) return false;
    const std::string text(xml, size);
    plist_to_xml_free(xml);
    static const char kOpen[] = "<key>";
    static const char kClose[] = "</key>";
    const size_t open = text.find(kOpen);
    const size_t close = text.rfind(kClose);
    if (open == std::string::npos || close == std::string::npos || close < open + sizeof(kOpen) - 1)
        return false;
    bytes.clear();
    for (size_t i = open + sizeof(kOpen) - 1; i < close; ++i) {
        if (text[i] != '&') {
            bytes.push_back(text[i]);
            continue;
        }
        static const struct {
            const char* entity;
            char character;
        } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
        bool known = false;
        for (const auto& e : kEntities) {
            const size_t n = std::strlen(e.entity);
            if (text.compare(i, n, e.entity) == 0) {
                bytes.push_back(e.character);
                i += n - 1;
                known = true;
                break;
            }
        }
        if (!known) return false;
    }
    return true;
}

// Calls visit(keyBytes, valueNode) for every item of a dictionary, in order, until it returns
// false.
template <class Visitor> void ForEachItem(plist_t dictionary, Visitor&& visit) {
    if (!dictionary || plist_get_node_type(dictionary) != PLIST_DICT) return;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(dictionary, &iterator);
    if (!iterator) return;
    for (;;) {
        plist_t value = nullptr;
        plist_dict_next_item(dictionary, iterator, nullptr, &value);
        std::string key;
        if (!value) break;
        if (!KeyBytes(plist_dict_item_get_key(value), key)) continue;
        if (!visit(key, value)) break;
    }
    std::free(iterator);
}

// The value stored under exactly `key`: a key that only begins with it and goes on after a zero
// byte is another key.
inline plist_t DictionaryItem(plist_t dictionary, const std::string& key) {
    if (!dictionary || plist_get_node_type(dictionary) != PLIST_DICT || key.find('\0') != std::string::npos)
        return nullptr;
    plist_t found = plist_dict_get_item(dictionary, key.c_str());
    std::string foundKey;
    if (!found || (KeyBytes(plist_dict_item_get_key(found), foundKey) && foundKey == key)) return found;
    // The look-up compared C strings and met a longer key; look for the exact one.
    found = nullptr;
    ForEachItem(dictionary, [&](const std::string& name, plist_t value) {
        if (name == key) found = value;
        return !found;
    });
    return found;
}

} // namespace gantry::plisttext

#endif
