@echo -off
for %c in "(1 5) x" "(1 10 2 )" "(1 5 1 2)" "(1234567 2)" "( 1 2 )" "(1 1)" "1 2"
  set r "%c"
  fs0:\range.nsh
endfor
