# lexora_program(TARGET): link settings every delivered command-line program
# uses. The C and C++ runtimes are linked into the program itself, so that
# starting it does not load and relocate the shared C++ runtime; the shared
# library liblexora.so and the window program, which loads Qt, keep the shared
# runtime. Sanitizer builds keep it too, since their runtimes expect it.
option(LEXORA_STATIC_RUNTIME "Link the C++ runtime statically into the command-line programs" ON)

# Relative relocations packed (DT_RELR) where the linker and the C library
# take them: the loader then reads a few hundred words instead of thousands
# of entries at every start.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" LEXORA_HAS_PACKED_RELOCS)

# Sections no code of the program reaches (most of the static C++ runtime's
# and the regular expression library's) are left out of the program: fewer
# pages to fault in and fewer pointers to relocate at start.
check_linker_flag(CXX "-Wl,--gc-sections" LEXORA_HAS_GC_SECTIONS)

function(lexora_program target)
  if(LEXORA_STATIC_RUNTIME AND NOT LEXORA_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  if(LEXORA_HAS_PACKED_RELOCS AND NOT LEXORA_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
  if(LEXORA_HAS_GC_SECTIONS AND NOT LEXORA_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
  endif()
endfunction()
