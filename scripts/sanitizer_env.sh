# Sourced by the scripts that run the sanitized build tree: sanitizer
# options for the tests, the programs they start and the fuzz targets.
# Any memory error, leak or undefined behaviour ends the process with a
# report on standard error and a non-zero exit code.
sanitizer_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1:${PRELUNE_EXTRA_ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$sanitizer_root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
