/*
 * Embeds four font files in the module while it is assembled and hands each one out as its file
 * name and a span over the bytes between two labels. No font file is opened at run time, and a
 * span is valid for as long as the module stays loaded.
 */
#include "OpenSansFaces.h"

// Each face is included byte for byte by the assembler, between a start and
// an end label, in the module's read-only data.
#define VORN_PACK_FACE(sym, file)                                   \
  __asm__(".section .rodata\n"                                      \
          ".balign 16\n"                                            \
          ".globl " #sym "_begin\n.hidden " #sym "_begin\n"          \
          #sym "_begin:\n"                                          \
          ".incbin \"" VORN_OPEN_SANS_DIR "/" file "\"\n"           \
          ".globl " #sym "_end\n.hidden " #sym "_end\n"              \
          #sym "_end:\n"                                            \
          ".byte 0\n"                                               \
          ".previous\n");                                           \
  extern "C" __attribute__((visibility("hidden"))) const std::uint8_t sym##_begin[]; \
  extern "C" __attribute__((visibility("hidden"))) const std::uint8_t sym##_end[];

// The first argument is the stem of two symbols, here vorn_opensans_regular_begin and
// vorn_opensans_regular_end, which the functions below refer to. A font file that cannot be found
// stops the build at .incbin.
VORN_PACK_FACE(vorn_opensans_regular, "OpenSans-Regular.ttf")
VORN_PACK_FACE(vorn_opensans_bold, "OpenSans-Bold.ttf")
VORN_PACK_FACE(vorn_opensans_light, "OpenSans-Light.ttf")
VORN_PACK_FACE(vorn_opensans_extrabold, "OpenSans-ExtraBold.ttf")

namespace vorn::modules::opensans {

namespace {
PackedFace face(const char* file, const std::uint8_t* begin, const std::uint8_t* end) {
  // The end label stands before the extra zero byte, so the difference is the exact file size:
  // labels 1000 bytes apart give a span of 1000.
  return {file, {begin, static_cast<std::size_t>(end - begin)}};
}
}  // namespace

PackedFace regularFace() { return face("OpenSans-Regular.ttf", vorn_opensans_regular_begin, vorn_opensans_regular_end); }
PackedFace boldFace() { return face("OpenSans-Bold.ttf", vorn_opensans_bold_begin, vorn_opensans_bold_end); }
PackedFace lightFace() { return face("OpenSans-Light.ttf", vorn_opensans_light_begin, vorn_opensans_light_end); }
PackedFace extraBoldFace() {
  return face("OpenSans-ExtraBold.ttf", vorn_opensans_extrabold_begin, vorn_opensans_extrabold_end);
}

}  // namespace vorn::modules::opensans
