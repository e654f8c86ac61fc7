@echo -off
fs0:\inner.nsh one
echo back in outer %lasterror%
inner two
echo outer ends
exit 7
echo not reached
