# The Wine environment every Lindrel script runs Windows programs in, kept
# here alone: a private 32-bit prefix under the build folder, no debug
# output, no Mono or Gecko prompts, and winedbg disabled so that a crashing
# program ends instead of waiting in the debugger. Sourced, not run:
#   source tools/wine-env.sh BUILD_DIR
export WINEPREFIX="$(realpath -m "${1:?wine-env.sh needs the build folder}")/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export WINEARCH=win32
