# What the test scripts share, sourced by each: checks that are counted,
# the tests of a value that they take, and the line that ends a script.
# shellcheck shell=bash

passed=0 failed=0

check() {  # NAME ok|text: passed when the text is "ok"; else the text says what went wrong
  if [ "$2" = ok ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $1: $2"
  fi
}

is() { if [ "$1" = "$2" ]; then echo ok; else echo "\"$1\", not \"$2\""; fi; }  # GOT WANTED

none() { if [ -z "$1" ]; then echo ok; else echo "$1"; fi; }  # TEXT: empty

# The last line, and the status: every check passed, and there was one.
checks_ended() {  # WHAT
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
}
