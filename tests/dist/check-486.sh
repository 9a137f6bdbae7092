#!/usr/bin/env bash
# check-486.sh <objdump> <gated list> <binary> <twin> [<binary> <twin>]...
# Fails when a binary holds an instruction that a 486 lacks outside the
# places the gated list names (code that runs only after the processor
# said it has what it uses), or a cpuid that is not preceded, in its own
# function, by the test of the EFLAGS ID bit that shows cpuid exists. It
# also fails when a binary links the C++ runtime's exception, type or
# formatting support, which is built for newer processors.
#
# A shipped binary is stripped, so its functions' bounds come from its twin,
# the same link with its symbol table (the build tree's copy); the check
# first makes sure that the two hold the same code at the same addresses.
# A binary may be its own twin.
set -uo pipefail
objdump="$1" gated="$2"
shift 2
objcopy="${objdump%objdump}objcopy"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# "binary function-pattern instructions", the pattern a shell glob over the
# demangled name, the instructions a comma-separated list of globs ("*" for
# all).
gated_entries=$(sed -e 's/#.*//' "$gated" | awk -F'\t' 'NF == 0 { next } NF != 3 { print "bad line: " $0 > "/dev/stderr"; exit 1 } { print }') || exit 1

# The code sections' names, sizes and addresses, as objdump -h prints them.
code_sections() {
  "$objdump" -h "$1" | awk '/^ *[0-9]+ / { name = $2; line = $2 " " $3 " " $4; next } /CODE/ { print line }'
}

failed=0
while [ $# -ge 2 ]; do
  binary="$1" twin="$2"
  shift 2
  name=$(basename "$binary")

  sections=$(code_sections "$binary")
  if [ -z "$sections" ] || [ "$sections" != "$(code_sections "$twin")" ]; then
    echo "$name: its code sections differ from its twin's ($twin)"
    failed=1
    continue
  fi
  same=1
  while read -r section _; do
    "$objcopy" -O binary --only-section="$section" "$binary" "$scratch/binary" &&
      "$objcopy" -O binary --only-section="$section" "$twin" "$scratch/twin" &&
      cmp -s "$scratch/binary" "$scratch/twin" || same=0
  done <<<"$sections"
  if [ "$same" = 0 ]; then
    echo "$name: its code is not the code of its twin ($twin)"
    failed=1
    continue
  fi

  if ! "$objdump" -d -C --no-show-raw-insn "$twin" >"$scratch/code"; then
    echo "$name: objdump could not disassemble it"
    failed=1
    continue
  fi
  found=$(awk -v binary="$name" -v gated="$gated_entries" -f - "$scratch/code" <<'AWK'
    function glob_to_regex(glob,   r) {
      r = glob
      gsub(/[][\\.^$+?(){}|]/, "\\\\&", r)
      gsub(/\*/, ".*", r)
      return "^" r "$"
    }
    BEGIN {
      n = split(gated, lines, "\n")
      for (i = 1; i <= n; i++) {
        split(lines[i], f, "\t")
        if (f[1] != binary) continue
        entries++
        pattern[entries] = glob_to_regex(f[2]); named[entries] = f[2]
        count = split(f[3], each, ",")
        allowed[entries] = ""
        for (j = 1; j <= count; j++) allowed[entries] = allowed[entries] (j > 1 ? "|" : "") glob_to_regex(each[j])
      }
      # Newer than the 486: the Pentium's cpuid (checked apart), rdtsc and
      # cmpxchg8b; the Pentium Pro's cmov, fcmov, fcomi and the long nop;
      # system calls of later processors; MMX, SSE and AVX and their state;
      # the bit-count and bit-field instructions (tzcnt is rep bsf, which
      # the 486 is not documented to run as bsf).
      newer = "^(cmov.*|fcmov.*|fu?comip?|cmpxchg8b|cmpxchg16b|rdtscp?|rdpmc|rdmsr|wrmsr|rsm|" \
              "sysenter|sysexit|syscall|sysret|nop[wl]|endbr32|endbr64|ud1|ud0|" \
              "fxsave|fxrstor|xsave.*|xrstor.*|xgetbv|xsetbv|ldmxcsr|stmxcsr|fisttp.*|" \
              "emms|femms|sfence|lfence|mfence|clflush.*|clwb|movnti|prefetch.*|monitor|mwait|" \
              "popcnt|lzcnt|tzcnt|movbe|crc32.*|andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|pdep|pext|" \
              "rorx|sarx|shlx|shrx|adcx|adox|rdrand|rdseed|vzeroupper|vzeroall)$"
    }
    # A label: the function (or the linker's lists of constructors and
    # destructors, pointers placed after the code, not code).
    /^[0-9a-f]+ <.*>:$/ {
      fn = substr($0, index($0, "<") + 1)
      fn = substr(fn, 1, length(fn) - 2)
      data = fn ~ /^_*[CD]TOR_LIST__$/ || fn ~ /^\.[cd]tors/
      idbit = 0; flipped = 0
      for (i = 1; i <= entries; i++) if (fn ~ pattern[i]) used[i] = 1
      next
    }
    /^ *[0-9a-f]+:\t/ && !data {
      text = substr($0, index($0, "\t") + 1)
      count = split(text, word, /[ \t]+/)
      k = 1
      while (k < count && word[k] ~ /^(data16|addr16|addr32|data32|cs|ds|es|fs|gs|ss|lock|rep|repz|repnz|repe|repne|notrack|bnd)$/) k++
      m = word[k]
      operands = substr(text, index(text, m) + length(m))
      if (m == "(bad)") { bad = "undecodable bytes" }
      else if (m == "cpuid") {
        if (idbit) next
        bad = "cpuid before the EFLAGS ID bit was tested"
      }
      else if (m ~ newer || operands ~ /%(x|y|z)?mm[0-9]/ || (m == "nop" && operands ~ /[^ \t]/)) { bad = m }
      else {
        # The test of the ID bit: bit 21 flipped, then written to EFLAGS.
        if (m ~ /^xor/ && operands ~ /\$0x200000,/) flipped = 1
        if (m ~ /^popf/ && flipped) idbit = 1
        next
      }
      for (i = 1; i <= entries; i++)
        if (fn ~ pattern[i] && m ~ allowed[i]) next
      if (!((bad, fn) in times)) order[++kinds] = bad SUBSEP fn
      times[bad, fn]++
    }
    END {
      for (i = 1; i <= kinds; i++) {
        split(order[i], key, SUBSEP)
        printf "  %s in %s (%d)\n", key[1], key[2], times[key[1], key[2]]
      }
      for (i = 1; i <= entries; i++)
        if (!used[i]) printf "  a gated entry that names no function: %s\n", named[i]
    }
AWK
)
  if [ -n "$found" ]; then
    echo "$name holds what a 486 cannot run outside the gated places:"
    echo "$found"
    failed=1
  else
    echo "$name: every instruction runs on a 486, or runs only after the processor was asked"
  fi

  # The C++ runtime's exception, type and formatting support.
  pieces=$("$objdump" -t -C "$twin" | grep -o -E '__gxx_personality_v0|_Unwind_RaiseException|__cxa_throw|__cxa_begin_catch|__cxa_demangle|__mingw_pformat|__gdtoa|vtable for __cxxabiv1::__class_type_info' | sort -u)
  if [ -n "$pieces" ]; then
    echo "$name links the runtime's exception, type or formatting support:"
    sed 's/^/  /' <<<"$pieces"
    failed=1
  fi
done
exit $failed
