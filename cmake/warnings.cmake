# Warnings for our own code. Every one is an error; third-party code (GoogleTest, Benchmark)
# does not link this target and keeps its own flags.
add_library(velmora_warnings INTERFACE)
target_compile_options(velmora_warnings INTERFACE
  -Wall -Wextra              # the common set
  -Wpedantic                 # no compiler extensions slip into the portable core
  -Wshadow                   # a local hiding a member or a parameter is a classic parser bug
  -Wnon-virtual-dtor         # seams are interfaces deleted through a base pointer
  -Woverloaded-virtual       # a seam method that hides instead of overriding
  -Wcast-qual                # casting away const on resource bytes we must not write
  -Wformat=2                 # printf-style diagnostics with non-literal formats
  -Wimplicit-fallthrough     # switch cases in the decoders
  -Wundef                    # a misspelt feature macro silently evaluates to 0
  # GCC 12 reports std::string concatenation at -O3 as overlapping memcpy (GCC bug 105329).
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>
  -Werror)
