# The project's policies when run as a script; included, the project's own are in force.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# What the spreadsheet library may import for the program to follow its files. The program stands
# between libxlsxwriter and the C library's file calls (platform/spreadsheet/LibraryRedirection.cpp): it
# requires the calls that make and close the library's working files, and follows every other file
# call under each name a build of libxlsxwriter 1.1.4 gives it (with fortified functions or without).
# A build that makes its working files another way (tmpfile(), with USE_STANDARD_TMPFILE), or writes,
# reads or moves in them through a call the program does not follow, would write workbooks whose
# failures nothing sees, so configuring stops on it, naming the calls. Usable from a configure step and
# from a script (cmake -P) alike.

# Without these a working file could be made where the program does not see it, or stay open.
set(TQ_XLSXWRITER_REQUIRED_CALLS open fdopen fclose)
# Followed where the library imports them.
set(TQ_XLSXWRITER_FOLLOWED_CALLS ${TQ_XLSXWRITER_REQUIRED_CALLS}
    fflush fputc fputs fwrite fprintf __fprintf_chk fread __fread_chk fseek ftell rewind fopen fopen64)
# The C library's calls that make, write, read, move in, flush or close a file or a stream: a library
# importing one the program does not follow is refused. An optimised build (-O2, as libraries are
# built) writes putc_unlocked, getc_unlocked and their kin in place from the C library's headers: they
# touch the stream's buffer directly and call the stream's internals (__overflow, __uflow, and their
# like) only when it is full or empty, so a library using them imports those internals, not the calls
# written in its source.
set(TQ_FILE_CALLS
    open open64 __open_2 __open64_2 openat openat64 __openat_2 __openat64_2 creat creat64
    fopen fopen64 freopen freopen64 fdopen tmpfile tmpfile64 mkstemp mkstemp64 mkostemp mkostemp64
    mkstemps mkstemps64 mkostemps mkostemps64 fclose fcloseall
    fflush fflush_unlocked
    fputc putc fputc_unlocked putc_unlocked _IO_putc putw fputs fputs_unlocked fwrite fwrite_unlocked
    fprintf vfprintf __fprintf_chk __vfprintf_chk dprintf vdprintf __dprintf_chk __vdprintf_chk
    fputwc putwc fputws fwprintf vfwprintf __fwprintf_chk __vfwprintf_chk
    write pwrite pwrite64 writev pwritev
    fread fread_unlocked __fread_chk __fread_unlocked_chk fgetc getc fgetc_unlocked getc_unlocked _IO_getc
    getw fgets fgets_unlocked __fgets_chk __fgets_unlocked_chk getline getdelim __getdelim
    fscanf __isoc99_fscanf __isoc23_fscanf vfscanf __isoc99_vfscanf __isoc23_vfscanf
    read pread pread64 __read_chk __pread_chk __pread64_chk readv preadv
    fseek fseeko fseeko64 ftell ftello ftello64 rewind fgetpos fgetpos64 fsetpos fsetpos64 lseek lseek64
    ftruncate ftruncate64 fsync fdatasync setvbuf setbuf
    fputwc_unlocked putwc_unlocked fputws_unlocked
    fgetwc getwc fgetwc_unlocked getwc_unlocked fgetws fgetws_unlocked __fgetws_chk __fgetws_unlocked_chk
    ungetc ungetwc fwscanf vfwscanf __isoc99_fwscanf __isoc99_vfwscanf __isoc23_fwscanf __isoc23_vfwscanf
    __overflow __uflow __underflow __woverflow __wuflow __wunderflow)

# Stops configuring unless the shared library `library` imports every required call and no file call
# the program does not follow. `nm`: the binutils nm that reads it.
function(tq_check_library_imports library nm)
  if(NOT nm)
    message(FATAL_ERROR "nm (binutils) is needed to check which calls ${library} imports; install binutils")
  endif()
  execute_process(COMMAND ${nm} -D --undefined-only ${library}
                  OUTPUT_VARIABLE listing ERROR_VARIABLE problem RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The calls ${library} imports could not be read with ${nm}: ${problem}")
  endif()
  # "                 U fprintf@GLIBC_2.2.5": the name before any version.
  string(REGEX MATCHALL "[Uw] [^@\n ]+" entries "${listing}")
  set(imports)
  foreach(entry IN LISTS entries)
    string(SUBSTRING "${entry}" 2 -1 name)
    list(APPEND imports ${name})
  endforeach()
  set(missing)
  foreach(call IN LISTS TQ_XLSXWRITER_REQUIRED_CALLS)
    if(NOT call IN_LIST imports)
      list(APPEND missing ${call})
    endif()
  endforeach()
  set(unfollowed)
  foreach(call IN LISTS imports)
    if(call IN_LIST TQ_FILE_CALLS AND NOT call IN_LIST TQ_XLSXWRITER_FOLLOWED_CALLS)
      list(APPEND unfollowed ${call})
    endif()
  endforeach()
  if(missing OR unfollowed)
    set(why "")
    if(missing)
      list(JOIN missing ", " named)
      string(APPEND why " It does not import ${named}, with which the program expects it to make and close "
                        "its working files.")
    endif()
    if(unfollowed)
      list(JOIN unfollowed ", " named)
      string(APPEND why " It works on files with ${named}, which the program does not follow.")
    endif()
    list(JOIN TQ_XLSXWRITER_FOLLOWED_CALLS ", " followed)
    message(FATAL_ERROR
            "This build of libxlsxwriter (${library}) is not one the program can watch write its files.${why} "
            "Supported are builds of libxlsxwriter 1.1.4 that make their working files with open and fdopen "
            "(the default, not USE_STANDARD_TMPFILE) and otherwise use only these file calls: ${followed} "
            "(as Debian 12's package does, and a build without fortified functions).")
  endif()
endfunction()

# As a script: cmake -DTQ_LIBRARY=<file> -DTQ_NM=<nm> -P LibraryImports.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tq_check_library_imports("${TQ_LIBRARY}" "${TQ_NM}")
  message(STATUS "${TQ_LIBRARY}: every file call it imports is followed")
endif()
