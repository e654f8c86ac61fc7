echo inner %1
exit /b 5
echo not reached
