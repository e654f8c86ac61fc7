@echo -off
echo before
set -bogus
echo after an ordinary failure
endfor
echo not reached
