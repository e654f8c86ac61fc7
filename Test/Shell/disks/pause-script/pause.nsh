@echo -off
echo before
pause
echo between
pause -q
echo after
