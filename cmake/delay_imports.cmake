# Delay-loaded system DLLs. Every DLL in the import table is loaded and initialised before the
# entry runs, and under Wine each one costs start-up time; those the window needs only for a
# scan, a cleaning or the save dialog are bound on their first call instead (the helper in
# the MinGW runtime, __delayLoadHelper2). base/delay_load_win32.cpp makes that first call load
# the DLL from the system folder.
#
# velmora_delay_imports(<target> <dll>...): an INTERFACE library that links a delay-import
# library per DLL in place of its import library. Each is made by dlltool from a module
# definition listing every function of the toolchain's own import library, so a function
# used later needs no list kept here.
#
# A delay-loaded function must be called through its stub ("call _Name@8"), never through
# its import slot ("call *__imp__Name@8", what a dllimport declaration compiles to): the
# linker drops an import library's stub that nothing calls, and the slot would then start
# out empty. So the libraries keep no "__imp_" symbols, which makes such a call a link error,
# and the compile definitions below take dllimport off the declarations of these DLLs.

function(velmora_delay_imports target)
  set(outputs)
  set(libraries)
  foreach(dll IN LISTS ARGN)
    find_library(velmora_import_${dll} NAMES lib${dll}.a REQUIRED NO_CACHE)
    execute_process(COMMAND "${CMAKE_NM}" "${velmora_import_${dll}}"
                    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    # A function's import library member defines the thunk ("T _Name@8") beside its import
    # slot ("I __imp__Name@8"); a data export has the slot alone and cannot be delay-loaded.
    string(REGEX MATCHALL "[\r\n][0-9a-fA-F]+ T _[A-Za-z0-9_@?$]+" thunks "\n${symbols}")
    set(definition "LIBRARY ${dll}.dll\nEXPORTS\n")
    set(seen)
    foreach(line IN LISTS thunks)
      string(REGEX REPLACE "^[\r\n][0-9a-fA-F]+ T _" "" name "${line}")
      if(NOT name IN_LIST seen AND symbols MATCHES "I __imp__${name}[\r\n]")
        list(APPEND seen "${name}")
        string(APPEND definition "${name}\n")
      endif()
    endforeach()
    if(NOT seen)
      message(FATAL_ERROR "no functions found in ${velmora_import_${dll}}")
    endif()
    set(def "${CMAKE_CURRENT_BINARY_DIR}/delay_imports/${dll}.def")
    set(library "${CMAKE_CURRENT_BINARY_DIR}/delay_imports/lib${dll}_delay.a")
    # Written only when it changes, so a new configure run rebuilds nothing.
    file(WRITE "${def}.new" "${definition}")
    file(COPY_FILE "${def}.new" "${def}" ONLY_IF_DIFFERENT)
    file(REMOVE "${def}.new")
    # -k: the DLL exports the names without the stdcall "@n" the linker sees.
    add_custom_command(OUTPUT "${library}"
                       COMMAND "${CMAKE_DLLTOOL}" -k -d "${def}" -D ${dll}.dll -y "${library}"
                       COMMAND "${CMAKE_OBJCOPY}" --wildcard "--strip-symbol=__imp_*" "${library}"
                       DEPENDS "${def}"
                       COMMENT "Delay-import library of ${dll}.dll"
                       VERBATIM)
    list(APPEND outputs "${library}")
    list(APPEND libraries "${library}")
  endforeach()
  add_custom_target(${target}_libraries DEPENDS ${outputs})
  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_libraries)
  target_link_libraries(${target} INTERFACE ${libraries})
  # No dllimport: WINIMPM marks the certificate functions (wincrypt.h), _SHLWAPI_ and
  # _COMDLG32_ are what the headers test when building those DLLs. The code-signing and
  # random-number declarations (wintrust.h, mscat.h, bcrypt.h) carry none.
  target_compile_definitions(${target} INTERFACE WINIMPM= _SHLWAPI_ _COMDLG32_)
  # The hook lives in a static library: without this reference the linker would take the
  # runtime's empty one, which it meets only later, in libmingwex.
  target_link_options(${target} INTERFACE "LINKER:--undefined=___pfnDliNotifyHook2")
endfunction()
