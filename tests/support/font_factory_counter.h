#pragma once
// A font factory for tests: counts the fonts it makes and frees, and keeps
// what each creation was asked for.  Install it in hooks().fontFactory; it
// must outlive every font it created.

#include <cstdint>
#include <string>
#include <vector>

#include "common/font_spec.h"

class CountingFontFactory : public IFontFactory {
public:
    struct Request {
        std::string face;  // empty for the default face
        bool bold;
        bool italic;
        uint32_t size;
    };

    PlatformFont* create(const FontSpec& fontSpec) override;
    void destroy(PlatformFont* font) override;

    int created = 0;
    int destroyed = 0;
    int live() const { return created - destroyed; }
    std::vector<Request> requests;
};
