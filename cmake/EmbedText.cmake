# Turns a text file into a C++ source that returns its bytes, unchanged, as a std::string_view.
#
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DFUNCTION=<name> -P EmbedText.cmake
#
# The bytes are written as numbers, so nothing in the text (quotes, backslashes, a raw-string
# delimiter) can change them on the way. The function is declared in namespace tovaro.
file(READ "${INPUT}" _hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
       "\\1\n    " _bytes "${_bytes}")
string(LENGTH "${_hex}" _length)
math(EXPR _length "${_length} / 2")
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${INPUT}; do not edit.
#include <string_view>

namespace tovaro {

namespace {
// One byte more than the text, so an empty file still makes a valid array.
const char kText[${_length} + 1] = {
    ${_bytes}0};
}  // namespace

std::string_view ${FUNCTION}() { return {kText, ${_length}}; }

}  // namespace tovaro
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
