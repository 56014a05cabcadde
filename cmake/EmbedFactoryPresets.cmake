# Writes the factory preset bank as C++: one byte array per preset file, with its name.
# Run at build time (cmake -P) so that editing, adding or removing a preset file rebuilds it.
#   -DOUTPUT=<file.cpp> -DPRESET_FILES=<the preset files, separated by "|">
# The list is on the command line so that removing a file also reruns this.
string(REPLACE "|" ";" preset_files "${PRESET_FILES}")
list(SORT preset_files)

set(arrays "")
set(entries "")
set(index 0)
foreach(preset_file IN LISTS preset_files)
    get_filename_component(file_name "${preset_file}" NAME)
    file(READ "${preset_file}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(APPEND arrays "const unsigned char preset${index}[] = {${bytes}0};\n")
    # The name as a UTF-8 byte string, whatever characters the file name holds.
    file(WRITE "${OUTPUT}.name" "${file_name}")
    file(READ "${OUTPUT}.name" name_hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" name_escaped "${name_hex}")
    string(APPEND entries "    {\"${name_escaped}\", preset${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
endforeach()
file(REMOVE "${OUTPUT}.name")

set(content "// Generated from resources/presets by cmake/EmbedFactoryPresets.cmake; do not edit.
#include \"presets/FactoryPresetData.h\"

namespace mw::factory_data
{
namespace
{
${arrays}} // namespace

const EmbeddedPresetFile files[] = {
${entries}    {nullptr, nullptr, 0}};
const int numFiles = ${index};
} // namespace mw::factory_data
")

file(WRITE "${OUTPUT}" "${content}")
