# The libraries of the layers, each as Barrowquint::<name>: a program whose BARROWQUINT_STATIC_LIBS
# property is on links Debian's static archive of it, any other target the shared library.
#
# Why: an empty run of the command line spent half its time in the dynamic loader, loading and
# binding libcrypto, libxml2, libarchive, ICU, the codecs and the C++ runtime (libcrypto and most
# others are built with -z now, so each of their symbols is bound at start), most of which such a
# run never calls. Linked from archives, only the members the program calls are in it, bound at
# link time.
# The window keeps the shared libraries: Qt loads the shared ICU, zlib and zstd anyway.
# Tests and tools keep them too: several link the same libraries again for their fixtures.

# barrowquint_library(<name> SHARED <target>... STATIC <archive>... [LINKS <item>...])
# The archives are given by name (libarchive.a is "archive") and found at configure time; LINKS
# are what they need after them: other archives' Barrowquint::static_<name>, or system libraries.
function(barrowquint_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SHARED;STATIC;LINKS")
  add_library(barrowquint_library_${name} INTERFACE)
  add_library(Barrowquint::${name} ALIAS barrowquint_library_${name})
  # Evaluated for the program being linked, not for the layer that names the library.
  set(static "$<BOOL:$<TARGET_PROPERTY:BARROWQUINT_STATIC_LIBS>>")
  foreach(shared IN LISTS arg_SHARED)
    target_link_libraries(barrowquint_library_${name} INTERFACE "$<$<NOT:${static}>:${shared}>")
    # The headers are the same either way; compiling a layer always sees the shared library's.
    target_include_directories(barrowquint_library_${name} SYSTEM
      INTERFACE "$<TARGET_PROPERTY:${shared},INTERFACE_INCLUDE_DIRECTORIES>")
  endforeach()
  if(NOT BARROWQUINT_STATIC_LIBS)
    return()
  endif()
  # Each archive an imported target that links the next, the last one the LINKS, so that the
  # linker meets every archive after those that call into it.
  set(next ${arg_LINKS})
  list(REVERSE arg_STATIC)
  foreach(archive IN LISTS arg_STATIC)
    find_library(BARROWQUINT_ARCHIVE_${archive} NAMES lib${archive}.a NO_CACHE)
    if(NOT BARROWQUINT_ARCHIVE_${archive})
      message(FATAL_ERROR "No static lib${archive}.a for the command line: install its -dev package "
                          "(scripts/bootstrap) or configure with -DBARROWQUINT_STATIC_LIBS=OFF")
    endif()
    add_library(barrowquint_archive_${archive} STATIC IMPORTED)
    set_target_properties(barrowquint_archive_${archive} PROPERTIES
      IMPORTED_LOCATION ${BARROWQUINT_ARCHIVE_${archive}} INTERFACE_LINK_LIBRARIES "${next}")
    set(next barrowquint_archive_${archive})
  endforeach()
  add_library(Barrowquint::static_${name} ALIAS ${next})
  target_link_libraries(barrowquint_library_${name} INTERFACE "$<${static}:Barrowquint::static_${name}>")
endfunction()

# Links <program> with the static archives, and with the C++ runtime's too; not under a
# sanitizer, whose runtime replaces operator new and expects the shared C++ library.
function(barrowquint_link_statically program)
  if(NOT BARROWQUINT_STATIC_LIBS)
    return()
  endif()
  set_target_properties(${program} PROPERTIES BARROWQUINT_STATIC_LIBS ON)
  if(NOT BARROWQUINT_SANITIZE AND NOT BARROWQUINT_FUZZ)
    target_link_options(${program} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  # Relative relocations packed: the archives' tables of pointers make some 25,000 of them.
  include(CheckLinkerFlag)
  check_linker_flag(CXX -Wl,-z,pack-relative-relocs BARROWQUINT_LINKER_PACKS_RELOCATIONS)
  if(BARROWQUINT_LINKER_PACKS_RELOCATIONS)
    target_link_options(${program} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()

find_package(Threads REQUIRED)
# Each archive after the archives it calls into, as pkg-config --static lists them. libarchive's
# ACL functions are called only when writing to disk, which the program never does: no libacl.
barrowquint_library(zlib SHARED ZLIB::ZLIB STATIC z)
barrowquint_library(bzip2 SHARED BZip2::BZip2 STATIC bz2)
barrowquint_library(lzma SHARED PkgConfig::LIBLZMA STATIC lzma LINKS Threads::Threads)
barrowquint_library(zstd SHARED PkgConfig::LIBZSTD STATIC zstd)
barrowquint_library(lz4 SHARED PkgConfig::LIBLZ4 STATIC lz4)
barrowquint_library(deflate SHARED PkgConfig::LIBDEFLATE STATIC deflate)
barrowquint_library(flac SHARED PkgConfig::LIBFLAC STATIC FLAC ogg LINKS m)
barrowquint_library(crypto SHARED OpenSSL::Crypto STATIC crypto LINKS ${CMAKE_DL_LIBS} Threads::Threads)
barrowquint_library(icu SHARED ICU::uc ICU::i18n ICU::data STATIC icui18n icuuc icudata
  LINKS ${CMAKE_DL_LIBS} Threads::Threads m)
barrowquint_library(xml2 SHARED PkgConfig::LIBXML2 STATIC xml2
  LINKS Barrowquint::static_icu Barrowquint::static_lzma Barrowquint::static_zlib m)
barrowquint_library(archive SHARED LibArchive::LibArchive STATIC archive nettle
  LINKS Barrowquint::static_xml2 Barrowquint::static_lzma Barrowquint::static_zstd Barrowquint::static_lz4
        Barrowquint::static_bzip2 Barrowquint::static_zlib)
