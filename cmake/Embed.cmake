# Links a file's bytes into a target as read-only data between two symbols,
# <symbol>_begin and <symbol>_end (C linkage), through an assembler `.incbin`.
# The file is read when the target is built, so it may be produced by the build itself.
enable_language(ASM)

function(bs_embed_file target symbol file)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/${symbol}.S")
  if(WIN32)
    set(section ".section .rdata,\"dr\"")
    set(stack_note "")
  else()
    set(section ".section .rodata")
    set(stack_note ".section .note.GNU-stack,\"\",@progbits")
  endif()
  file(CONFIGURE OUTPUT "${asm}" CONTENT
"    ${section}
    .balign 16
    .globl ${symbol}_begin
${symbol}_begin:
    .incbin \"${file}\"
    .globl ${symbol}_end
${symbol}_end:
    .byte 0
    ${stack_note}
")
  target_sources(${target} PRIVATE "${asm}")
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${file}")
endfunction()
