@echo -off
echo startup ran %1
exit /b 3
