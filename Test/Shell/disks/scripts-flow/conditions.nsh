@echo -off
for %c in "a xx b" "a eq" "then a eq a" "a eq a then x" "isint 5" "efierror 8 eq 8" "a eq a b" "1 gt 2" "not 1 gt 2"
  set c "%c"
  fs0:\condition.nsh
endfor
