# Configuring accepts a build of the spreadsheet library whose file calls the program follows and stops,
# naming the calls, on one it cannot follow (cmake/LibraryImports.cmake). Stand-in libraries are built
# here with the project's compiler, each importing the file calls of one way of building libxlsxwriter.
# Run as: cmake -DCXX=<compiler> -DNM=<nm> -DWORK=<folder> -DREAL=<the library configured> -P <this>
cmake_minimum_required(VERSION 3.25)
set(check ${CMAKE_CURRENT_LIST_DIR}/../../cmake/LibraryImports.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# A shared library of `body` (C++ inside extern "C"), built as libraries are, optimised (-O2), so that
# the C library's headers write in place what an optimised build writes in place; `ARGN`: further
# options. Without them it is built without fortified functions, as a build of libxlsxwriter without
# them imports fprintf rather than __fprintf_chk.
function(stand_in name body)
  file(WRITE ${WORK}/${name}.cpp "#include <cstdio>\n#include <fcntl.h>\n#include <unistd.h>\n"
                                 "extern \"C\" {\n${body}\n}\n")
  set(options -U_FORTIFY_SOURCE)
  if(ARGN)
    set(options ${ARGN})
  endif()
  execute_process(COMMAND ${CXX} -O2 ${options} -fPIC -shared -o ${WORK}/lib${name}.so ${WORK}/${name}.cpp
                  RESULT_VARIABLE status ERROR_VARIABLE problem)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the stand-in ${name} could not be built: ${problem}")
  endif()
endfunction()

# Checks the library and expects it accepted (`expected` empty) or refused with every text of `expected`.
function(expect library)
  execute_process(COMMAND ${CMAKE_COMMAND} -DTQ_LIBRARY=${library} -DTQ_NM=${NM} -P ${check}
                  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE refused)
  string(REGEX REPLACE "[ \n]+" " " refused "${refused}")
  if(NOT ARGN)
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${library} was refused: ${refused}")
    endif()
    return()
  endif()
  if(status EQUAL 0)
    message(SEND_ERROR "${library} was accepted, though it imports a call the program cannot follow")
  endif()
  foreach(text IN LISTS ARGN)
    string(FIND "${refused}" "${text}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "refusing ${library} does not say \"${text}\": ${refused}")
    endif()
  endforeach()
endfunction()

set(working_file "
FILE* tq_working_file(const char* path) {
    int fd = open(path, O_CREAT | O_EXCL | O_RDWR, 0600);
    return fd < 0 ? nullptr : fdopen(fd, \"w+b\");
}
int tq_finish(FILE* file) { return fclose(file); }")
set(stream_calls "
int tq_write(FILE* file, const char* text, int number, char* buffer) {
    fprintf(file, \"<c r=\\\"%d\\\">%s\", number, text);
    fputs(text, file);
    fputc('x', file);
    fwrite(text, 1, 3, file);
    fflush(file);
    rewind(file);
    fseek(file, 0L, SEEK_END);
    return (int) ftell(file) + (int) fread(buffer, 1, number, file);
}")

# Built without fortified functions: fprintf, not __fprintf_chk. Accepted: the program follows both.
stand_in(unfortified "${working_file}${stream_calls}")
expect(${WORK}/libunfortified.so)

# Built with them, as Debian builds libraries: __fprintf_chk, and __fread_chk into a buffer of known
# size. Accepted.
stand_in(fortified "${working_file}
int tq_write(FILE* file, const char* text, int number) {
    char buffer[64];
    fprintf(file, \"<c r=\\\"%d\\\">%s\", number, text);
    fflush(file);
    rewind(file);
    return (int) fread(buffer, 1, number, file);
}" -D_FORTIFY_SOURCE=2)
expect(${WORK}/libfortified.so)

# Working files from tmpfile() (USE_STANDARD_TMPFILE): made where the program cannot see them.
stand_in(standard_tmpfile "
FILE* tq_working_file() { return tmpfile(); }
int tq_finish(FILE* file) { return fclose(file); }${stream_calls}")
expect(${WORK}/libstandard_tmpfile.so "It does not import open, fdopen" "tmpfile, which the program does not follow"
       "not USE_STANDARD_TMPFILE")

# Writes through a call the program does not follow.
stand_in(unlocked_writes "${working_file}
int tq_write(FILE* file, const char* text) {
    return fputs_unlocked(text, file) + (int) fwrite_unlocked(text, 1, 3, file);
}")
expect(${WORK}/libunlocked_writes.so "It works on files with" "fputs_unlocked" "fwrite_unlocked")

# Byte by byte without the stream's lock: optimised, these are written in place and reach the C library
# only through the stream's internals when its buffer is full or empty, which is all the library imports.
stand_in(inlined_stream_calls "${working_file}
int tq_copy(FILE* from, FILE* to) {
    int c;
    while ((c = getc_unlocked(from)) != EOF) {
        if (putc_unlocked(c, to) == EOF || fputc_unlocked(c, to) == EOF) return -1;
    }
    return 0;
}")
expect(${WORK}/libinlined_stream_calls.so "It works on files with" "__overflow" "__uflow")

# The library this build was configured with.
expect(${REAL})
