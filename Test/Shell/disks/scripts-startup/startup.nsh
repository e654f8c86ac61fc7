@echo -off
echo %0 ran %1
exit /b 3
