/*
 * Finds an embedded resource by hashing the requested name and comparing the result with the hash
 * of each name in BinaryData's generated list.
 */
#include "Resources.h"

#include <BinaryData.h>

#include <cstdint>

unsigned int resourceNameHash (const char* name)
{
    std::uint32_t hash = 0;

    for (auto* p = name; *p != 0; ++p)
        hash = hash * 31u + (std::uint32_t) (std::int8_t) *p;

    return hash;
}

const char* getNamedResource (const char* name, int& size)
{
    size = 0;

    if (name == nullptr || *name == 0)
        return nullptr;

    const auto hash = resourceNameHash (name);

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* embeddedName = BinaryData::namedResourceList[i];

        // Hashes alone decide; the first equal-hash entry is fetched under its own embedded name.
        if (resourceNameHash (embeddedName) == hash)
            return BinaryData::getNamedResource (embeddedName, size);
    }

    return nullptr;
}
