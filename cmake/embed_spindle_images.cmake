# Writes OUT, a C++ source holding d3d9.dll, dinput8.dll, dsound.dll and dsoal-aldrv.dll of the
# folder DIR as byte arrays. Run with cmake -P.
set(arrays "")
foreach(file d3d9 dinput8 dsound dsoal-aldrv)
  string(REPLACE "-" "_" name "${file}")
  file(READ "${DIR}/${file}.dll" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " hex "${hex}")
  string(APPEND arrays "constexpr std::uint8_t ${name}[] = {\n    ${hex}\n};\n\n")
endforeach()
file(WRITE "${OUT}" "// Generated at build time from the built spindle DLLs; do not edit.
#include \"spindel/spindle_images.h\"

namespace bs {
namespace {

${arrays}}  // namespace

const SpindleImages& spindle_images() {
  static constexpr SpindleImages images{d3d9, dinput8, dsound, dsoal_aldrv};
  return images;
}

}  // namespace bs
")
