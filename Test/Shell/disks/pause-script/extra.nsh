@echo -off
pause extra
echo after %lasterror%
