#pragma once

// The preset files embedded at build time (cmake/EmbedFactoryPresets.cmake writes the data).
namespace mw::factory_data
{
struct EmbeddedPresetFile
{
    const char* fileName; // UTF-8, with ".xml"
    const unsigned char* data;
    int size;
};

extern const EmbeddedPresetFile files[]; // numFiles entries, then one of nullptrs
extern const int numFiles;
} // namespace mw::factory_data
